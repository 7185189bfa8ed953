/*
 * UniQuery keeps its statement as lines of text, runs them through its UniConnection, reads the
 * whole result into a ResultSet at once, and then walks its rows with a position counter. UniField
 * wraps one value of the current row and converts it to text, a double or a 32-bit integer,
 * throwing errors that name the column. Any edit of the lines closes the query and drops the wish
 * for which columns to keep. A query attaches itself to its connection on construction and
 * detaches on destruction, so closing the connection can close it.
 */
#include "data/uni_query.h"

#include "core/error.h"
#include "data/sql_text.h"
#include "data/uni_connection.h"

#include <QLocale>
#include <QScopeGuard>
#include <cmath>
#include <limits>

namespace ledora {

namespace {

// Counts every signed and unsigned integer type as integer, including the char types; float and
// double are tested apart by isFloatType.
bool isIntegerType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatType(int type)
{
    return type == QMetaType::Double || type == QMetaType::Float;
}

// Text columns may hold numbers written with either '.' or the locale's separator.
bool parseDouble(const QString& text, double& out)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The plain parse goes first, so "3.5" is read the same everywhere; the system locale is tried
    // only when its separator differs, so with ',' the text "3,5" also gives 3.5.
    out = trimmed.toDouble(&ok);
    if (!ok && decimalSeparator() != QLatin1String("."))
        out = QLocale::system().toDouble(trimmed, &ok);
    // Infinity and NaN count as failures even when the text parses.
    return ok && std::isfinite(out);
}

} // namespace

// --- UniField ---

bool UniField::IsNull() const
{
    return value_.isNull();
}

QString UniField::AsString() const
{
    return textOf(value_);
}

// ULongLong is printed unsigned so values above the signed 64-bit range do not come out negative;
// byte arrays are read as UTF-8.
QString UniField::textOf(const QVariant& value_)
{
    if (value_.isNull())
        return QString();
    const int type = value_.typeId();
    if (type == QMetaType::QString)
        return value_.toString();
    if (isIntegerType(type))
        return type == QMetaType::ULongLong ? QString::number(value_.toULongLong())
                                            : QString::number(value_.toLongLong());
    if (isFloatType(type))
        return floatText(value_.toDouble());
    if (type == QMetaType::QByteArray)
        return QString::fromUtf8(value_.toByteArray());
    return value_.toString();
}

double UniField::AsFloat() const
{
    // NULL reads as 0, as it does in AsInteger.
    if (IsNull())
        return 0;
    const int type = value_.typeId();
    if (isFloatType(type) || isIntegerType(type))
        return value_.toDouble();
    const QString text = AsString();
    // An empty text is NULL on Oracle; other providers store it as such.
    if (text.isEmpty())
        return 0;
    double result = 0;
    if (!parseDouble(text, result))
        throw Error(QStringLiteral("'%1' is not a valid floating point value (column %2)").arg(text, column_));
    return result;
}

qint32 UniField::AsInteger() const
{
    if (IsNull())
        return 0;
    const int type = value_.typeId();
    const auto outOfRange = [this](const QString& text) {
        return Error(QStringLiteral("'%1' is out of the 32-bit integer range (column %2)").arg(text, column_));
    };
    const auto fit = [&](qlonglong v) {
        if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            throw outOfRange(QString::number(v));
        return static_cast<qint32>(v);
    };
    if (isIntegerType(type)) {
        // Checked before fit because toLongLong would wrap a large unsigned value, for example the
        // largest 64-bit one to -1, which would then pass the range test.
        if (type == QMetaType::ULongLong && value_.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint32>::max()))
            throw outOfRange(QString::number(value_.toULongLong()));
        return fit(value_.toLongLong());
    }
    double number = 0;
    QString text;
    if (isFloatType(type)) {
        number = value_.toDouble();
        text = floatText(number);
    } else {
        text = AsString();
        if (text.isEmpty())
            return 0;
        bool ok = false;
        // An exact integer text is taken first, so "7" never goes through a double; "5012.0" fails
        // here and then passes the fraction test below as 5012, while "5012.5" throws.
        const qlonglong whole = text.trimmed().toLongLong(&ok);
        if (ok)
            return fit(whole);
        if (!parseDouble(text, number))
            throw Error(QStringLiteral("'%1' is not a valid integer value (column %2)").arg(text, column_));
    }
    // Drivers hand integer-valued numbers over as doubles (5012.0); a fraction is no integer.
    if (number != std::floor(number))
        throw Error(QStringLiteral("'%1' is not a valid integer value (column %2)").arg(text, column_));
    if (number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        throw outOfRange(text);
    return static_cast<qint32>(number);
}

// --- UniQuery ---

void UniQuery::Lines::Clear()
{
    // Clearing lines that are already empty does not close an open query.
    if (lines_.empty())
        return;
    lines_.clear();
    owner_.textChanged();
}

void UniQuery::Lines::Add(const QString& line)
{
    lines_.emplace_back(line);
    owner_.textChanged();
}

void UniQuery::Lines::Add(const Statement& line)
{
    lines_.push_back(line);
    owner_.textChanged();
}

UniQuery::UniQuery(QString name, UniConnection& connection)
    : SQL(*this), name_(std::move(name)), connection_(connection)
{
    connection_.attach(this);
}

UniQuery::~UniQuery()
{
    connection_.detach(this);
}

void UniQuery::textChanged()
{
    // Any change to the text closes the query, so rows from an earlier statement are never read
    // under new text.
    Close();
    result_.keepOnly({});
}

void UniQuery::keepOnly(const QStringList& columns)
{
    result_.keepOnly(columns);
}

void UniQuery::Close()
{
    active_ = false;
    result_.clear();
    position_ = 0;
}

void UniQuery::Open()
{
    if (active_)
        return;
    result_.clear();
    // The wish holds for this Open only, also when it fails.
    const auto once = qScopeGuard([this] { result_.keepOnly({}); });
    connection_.run(SQL.statement(), name_, &result_);
    position_ = 0;
    active_ = true;
}

void UniQuery::ExecSQL()
{
    Close();
    connection_.run(SQL.statement(), name_);
}

bool UniQuery::Eof() const
{
    // A closed query reads as at the end.
    return !active_ || position_ >= result_.rowCount();
}

void UniQuery::Next()
{
    // The position may reach rowCount, one past the last row, and goes no further.
    if (active_ && position_ < result_.rowCount())
        ++position_;
}

template <typename Name>
int UniQuery::readable(int column, const Name& name) const
{
    // A negative index means columnIndex found no column of that name.
    if (column < 0)
        throw Error(name_ + QStringLiteral(": Field '") + name + QStringLiteral("' not found"));
    if (!result_.keeps(column))
        throw Error(name_ + QStringLiteral(": Field '") + name + QStringLiteral("' was not kept at Open"));
    return column;
}

std::optional<std::size_t> UniQuery::currentRow() const
{
    // At the end of the data the last row stays current; an empty result has none.
    const std::size_t rows = result_.rowCount();
    if (rows == 0)
        return std::nullopt;
    // With 3 rows and the position at 3 after the last Next, row 2 is still read.
    return std::min(position_, rows - 1);
}

QString UniQuery::FieldText(QLatin1StringView column) const
{
    const int index = readable(result_.columnIndex(column), column);
    const std::optional<std::size_t> row = currentRow();
    if (!row)
        return QString();
    // Text the result set holds for the cell is returned as it is, before the stored value is
    // converted.
    if (std::optional<QString> text = result_.text(*row, index))
        return *std::move(text);
    return UniField::textOf(result_.value(*row, index));
}

UniField UniQuery::FieldByName(const QString& name) const
{
    // The field is built with the query's name and the column's name, which its conversion errors
    // then show.
    const int column = readable(result_.columnIndex(name), name);
    const std::optional<std::size_t> row = currentRow();
    // An empty result reads as NULL.
    return UniField(name_, name, row ? result_.value(*row, column) : QVariant());
}

} // namespace ledora
