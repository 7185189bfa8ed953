/*
 * Builds SQL statements as program text with values recorded at character offsets, so one
 * Statement writes out two ways: text() puts each value in as a literal for traces and messages,
 * and shape() puts '?' in for binding. The SqlValue factories make the values, and quoted() and
 * compared() return marked copies. Appending with += or + concatenates program text and shifts the
 * offsets of the appended values. The first table marked by Statement::table holds through later
 * concatenation. joined() merges lines with line breaks.
 */
#include "data/statement.h"

#include "data/sql_text.h"

namespace ledora {

SqlValue SqlValue::null()
{
    return SqlValue();
}

SqlValue SqlValue::text(QString value)
{
    SqlValue v;
    v.type_ = Type::Text;
    // A text value always starts quoted; a number is quoted only through quoted().
    v.quoted_ = true;
    v.text_ = std::move(value);
    return v;
}

SqlValue SqlValue::integer(qint64 value)
{
    SqlValue v;
    v.type_ = Type::Integer;
    v.integer_ = value;
    return v;
}

SqlValue SqlValue::real(double value, Digits digits)
{
    SqlValue v;
    v.type_ = Type::Real;
    v.real_ = value;
    v.digits_ = digits;
    return v;
}

SqlValue SqlValue::quoted() const
{
    SqlValue v = *this;
    // quoted() on a NULL leaves it unquoted, so it still writes as NULL rather than 'NULL'.
    v.quoted_ = type_ != Type::Null;
    return v;
}

SqlValue SqlValue::compared() const
{
    SqlValue v = *this;
    v.compared_ = true;
    return v;
}

QString SqlValue::numberText() const
{
    if (type_ == Type::Integer)
        return QString::number(integer_);
    // With Fifteen, 95.05 writes as "95.05". With Exact, it gets as many digits as reading back
    // the same double needs.
    return digits_ == Digits::Exact ? exactFloatText(real_) : sqlNumberText(real_);
}

QString SqlValue::rendered() const
{
    QString out;
    renderInto(out);
    return out;
}

void SqlValue::renderInto(QString& out) const
{
    // NULL is written bare, whatever quoted_ says.
    if (type_ == Type::Null) {
        out += QLatin1String("NULL");
        return;
    }
    if (quoted_)
        out += QLatin1Char('\'');
    if (type_ == Type::Text)
        out += sqlText(text_);
    else
        out += numberText();
    if (quoted_)
        out += QLatin1Char('\'');
}

Statement Statement::table(Act act, const QString& name)
{
    Statement s(name);
    s.act_ = act;
    s.table_ = name;
    return s;
}

Statement& Statement::operator+=(const QString& program)
{
    program_ += program;
    return *this;
}

Statement& Statement::operator+=(const SqlValue& value)
{
    // A value takes no characters in program_. Its offset is the program length when it was added:
    // after "where A=" it stands at 8, and later program text follows it.
    at_.push_back(program_.size());
    values_.push_back(value);
    return *this;
}

Statement& Statement::operator+=(const Statement& other)
{
    const qsizetype shift = program_.size();
    program_ += other.program_;
    // The other statement's offsets count from its own start. Adding the current length makes them
    // point at the same places in the joined program.
    for (const qsizetype at : other.at_)
        at_.push_back(at + shift);
    values_.insert(values_.end(), other.values_.begin(), other.values_.end());
    // The first act set wins; a later table never replaces it.
    if (act_ == Act::None && other.act_ != Act::None) {
        act_ = other.act_;
        table_ = other.table_;
    }
    return *this;
}

Statement Statement::list(const std::vector<SqlValue>& values)
{
    // The separator is empty for the first value, so two values give "(" v1 "," v2 ")", and an
    // empty vector gives "()".
    Statement list = QStringLiteral("(");
    QString separator;
    for (const SqlValue& value : values) {
        list += separator;
        list += value;
        separator = QStringLiteral(",");
    }
    return list + QStringLiteral(")");
}

Statement Statement::joined(const std::vector<Statement>& lines)
{
    // A single line comes back as it is, its sentAs steps included.
    if (lines.size() == 1)
        return lines.front();
    Statement out;
    qsizetype length = 0;
    std::size_t values = 0;
    for (const Statement& line : lines) {
        // One extra character per line for the line break; the reservation runs one over, since
        // the first line gets none.
        length += line.program_.size() + 1;
        values += line.values_.size();
    }
    out.program_.reserve(length);
    out.at_.reserve(values);
    out.values_.reserve(values);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes into the program before the line is added, so the line's value offsets
        // shift past it.
        if (i > 0)
            out.program_ += QLatin1Char('\n');
        out += lines[i];
        // The first line that carries sentAs steps gives them for the whole joined statement.
        if (out.sentAs_.empty())
            out.sentAs_ = lines[i].sentAs_;
    }
    return out;
}

namespace {

template <typename Write>
QString filled(const QString& program, const std::vector<qsizetype>& at, const std::vector<SqlValue>& values,
               Write write)
{
    // With no values, the program is already the full text.
    if (values.empty())
        return program;
    QString out;
    out.reserve(program.size() + 8 * static_cast<qsizetype>(values.size()));
    qsizetype from = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Offsets never decrease, since values are appended in order. Each slice is the program
        // text between two values, and two values at one offset get an empty slice between them.
        out += QStringView(program).mid(from, at[i] - from);
        write(out, values[i]);
        from = at[i];
    }
    // The program text after the last value.
    out += QStringView(program).mid(from);
    return out;
}

} // namespace

QString Statement::text() const
{
    return filled(program_, at_, values_, [](QString& out, const SqlValue& v) { v.renderInto(out); });
}

QString Statement::shape() const
{
    // The same offsets as text(), so the n-th '?' stands for values()[n].
    return filled(program_, at_, values_, [](QString& out, const SqlValue&) { out += QLatin1Char('?'); });
}

Statement operator+(Statement line, const QString& program)
{
    line += program;
    return line;
}

Statement operator+(Statement line, const SqlValue& value)
{
    line += value;
    return line;
}

Statement operator+(Statement line, const Statement& more)
{
    line += more;
    return line;
}

// Built in place and returned as it is: `Statement(program) += value` would return a copy.
Statement operator+(const QString& program, const SqlValue& value)
{
    Statement line(program);
    line += value;
    return line;
}

Statement operator+(const QString& program, const Statement& line)
{
    Statement out(program);
    out += line;
    return out;
}

} // namespace ledora
