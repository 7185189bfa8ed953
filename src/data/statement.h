#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace ledora {

// One value at its place in a statement: what the engine gets bound, and how the text that the
// trace and the messages show writes it.
class SqlValue {
public:
    enum class Type : quint8 { Null, Text, Integer, Real };

    static SqlValue null();
    static SqlValue text(QString value);
    static SqlValue integer(qint64 value);
    // digits: 15 significant digits, as the log shows prices; exact: as many as read back the same double.
    enum class Digits : quint8 { Fifteen, Exact };
    static SqlValue real(double value, Digits digits = Digits::Fifteen);

    // Written between single quotes in the text (texts always are; a number only where the
    // statement's own form quotes it).
    SqlValue quoted() const;
    // Compared (or assigned) with '=' and the like, where Oracle takes an empty text for NULL;
    // an engine with real empty texts binds it as NULL there.
    SqlValue compared() const;

    Type type() const { return type_; }
    bool isQuoted() const { return quoted_; }
    bool isCompared() const { return compared_; }
    const QString& textValue() const { return text_; }
    qint64 integerValue() const { return integer_; }
    double realValue() const { return real_; }

    // As the text shows it: NULL, a number with '.', or between quotes with a quote inside doubled.
    QString rendered() const;
    // The same, written at the end of out.
    void renderInto(QString& out) const;
    // A number's digits with '.', without quotes.
    QString numberText() const;

private:
    Type type_ = Type::Null;
    bool quoted_ = false;
    bool compared_ = false;
    Digits digits_ = Digits::Fifteen;
    QString text_;
    qint64 integer_ = 0;
    double real_ = 0;
};

// A text value compared with '=': the conditions of the jobs.
inline SqlValue compared(const QString& value)
{
    return SqlValue::text(value).compared();
}

// What a statement does to the table it is about, for the first sentence of its error message.
enum class Act : quint8 { None, Read, Insert, Update, Delete, Lock, Draw };

// Program text with values at their places, and the table it is about. A statement's lines are
// statements too; UniQuery joins them with line breaks.
class Statement {
public:
    Statement() = default;
    // Plain program text, no values.
    Statement(const QString& program) : program_(program) {}  // NOLINT: lines are texts first

    // The table's name as program text, marked as what the statement is about.
    static Statement table(Act act, const QString& name);

    Statement& operator+=(const QString& program);
    Statement& operator+=(const SqlValue& value);
    Statement& operator+=(const Statement& other);

    // The lines joined by line breaks; the first table any line names is the statement's.
    static Statement joined(const std::vector<Statement>& lines);
    // "(v1,v2,...)"
    static Statement list(const std::vector<SqlValue>& values);

    // The text with every value written in: what the trace, the messages and the tests see.
    QString text() const;
    // The text with '?' where each value stands, for binding.
    QString shape() const;
    const std::vector<SqlValue>& values() const { return values_; }
    std::size_t valueCount() const { return values_.size(); }
    void setValue(std::size_t i, const SqlValue& value) { values_[i] = value; }

    Act act() const { return act_; }
    const QString& tableName() const { return table_; }

    // The statements the engine runs in its place (the last one gives the rows); empty: this one.
    // The sequence draw reads one way in the text and another on engines without Oracle's sequences.
    const std::vector<Statement>& sentAs() const { return sentAs_; }
    void setSentAs(std::vector<Statement> steps) { sentAs_ = std::move(steps); }

    bool isEmpty() const { return program_.isEmpty() && values_.empty(); }

private:
    QString program_;
    std::vector<qsizetype> at_;  // where each value stands in program_
    std::vector<SqlValue> values_;
    Act act_ = Act::None;
    QString table_;
    std::vector<Statement> sentAs_;
};

Statement operator+(Statement line, const QString& program);
Statement operator+(Statement line, const SqlValue& value);
Statement operator+(Statement line, const Statement& more);
Statement operator+(const QString& program, const SqlValue& value);
Statement operator+(const QString& program, const Statement& line);

} // namespace ledora
