/*
 * A ResultSet is filled by one setColumns call, then one add call per cell, row after row, into
 * the flat vector cells_. The cell at (row, column) sits at row × column count + column. Texts are
 * kept by offset and length in text_ (UTF-8) or text16_ (UTF-16), and other values by index in
 * variants_. The keepOnly list takes effect at the next setColumns, which builds one keep flag per
 * column. columnIndex remembers recent lookups in two rings of eight slots.
 */
#include "data/result_set.h"

namespace ledora {

// Leaves kept_ alone, so a keepOnly list holds across results.
void ResultSet::clear()
{
    columns_.clear();
    keep_.clear();
    cells_.clear();
    text_.resize(0);  // keeps its room for the next result
    text16_.clear();
    variants_.clear();
    // Cached indexes belong to the old columns and would give wrong answers for the next result.
    for (NameSlot& slot : names_)
        slot = NameSlot();
    for (LiteralSlot& slot : literals_)
        slot = LiteralSlot();
}

void ResultSet::setColumns(QStringList columns)
{
    clear();
    columns_ = std::move(columns);
    // With no kept list, keep_ stays empty and keeps() reports every column as kept.
    if (kept_.isEmpty())
        return;
    for (const QString& column : std::as_const(columns_))
        keep_.push_back(kept_.contains(column, Qt::CaseInsensitive));
}

void ResultSet::keepOnly(QStringList names)
{
    // The current result's keep_ is not rebuilt; the list applies from the next setColumns.
    kept_ = std::move(names);
}

int ResultSet::columnIndex(const QString& name) const
{
    // The cache compares names exactly, while the scan ignores case, so "RNO" and "rno" take
    // separate slots. A name the result lacks is never cached and is scanned again on every call.
    for (const NameSlot& slot : names_) {
        if (slot.index >= 0 && slot.name == name)
            return slot.index;
    }
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0) {
            names_[nextName_] = NameSlot{name, static_cast<int>(i)};
            // The ring overwrites the oldest slot: after slot 7, the ninth new name goes into slot
            // 0.
            nextName_ = (nextName_ + 1) % kRemembered;
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ResultSet::columnIndex(QLatin1StringView name) const
{
    for (const LiteralSlot& slot : literals_) {
        // Literal slots match by address, so the same spelling stored elsewhere misses the cache
        // and falls through to the scan.
        if (slot.name == name.data())
            return slot.index;
    }
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0) {
            literals_[nextLiteral_] = LiteralSlot{name.data(), static_cast<int>(i)};
            nextLiteral_ = (nextLiteral_ + 1) % kRemembered;
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ResultSet::addNull()
{
    cells_.emplace_back();
}

bool ResultSet::passOver(int column)
{
    // Returns true when the reader must skip this column's value, since a NULL already stands in
    // its place.
    if (keeps(column))
        return false;
    addNull();
    return true;
}

void ResultSet::addInteger(qint64 value)
{
    Cell& cell = cells_.emplace_back();
    cell.kind = Kind::Integer;
    cell.integer = value;
}

void ResultSet::addDouble(double value)
{
    Cell& cell = cells_.emplace_back();
    cell.kind = Kind::Double;
    cell.real = value;
}

void ResultSet::addText(const char* utf8, int bytes)
{
    Cell& cell = cells_.emplace_back();
    cell.kind = Kind::Text;
    // The offset is taken before appending. With 10 bytes already in text_, a 4-byte text gets
    // offset 10 and length 4.
    cell.offset = static_cast<std::uint64_t>(text_.size());
    cell.length = static_cast<std::uint32_t>(bytes);
    text_.append(utf8, bytes);
}

void ResultSet::addText16(const char16_t* utf16, std::size_t units)
{
    Cell& cell = cells_.emplace_back();
    cell.kind = Kind::Text16;
    // The offset and length count char16_t units, not bytes.
    cell.offset = text16_.size();
    cell.length = static_cast<std::uint32_t>(units);
    text16_.append(utf16, units);
}

void ResultSet::addVariant(const QVariant& value)
{
    Cell& cell = cells_.emplace_back();
    cell.kind = Kind::Variant;
    // For a variant cell, the offset is the index into variants_.
    cell.offset = variants_.size();
    variants_.push_back(value);
}

std::optional<QString> ResultSet::text(std::size_t row, int column) const
{
    // The caller must keep row below rowCount() and column within columns(); nothing here checks.
    const Cell& cell = cells_[row * static_cast<std::size_t>(columns_.size()) + static_cast<std::size_t>(column)];
    if (cell.kind == Kind::Text)
        return QString::fromUtf8(text_.constData() + cell.offset, static_cast<qsizetype>(cell.length));
    if (cell.kind == Kind::Text16)
        return QString(reinterpret_cast<const QChar*>(text16_.data() + cell.offset), static_cast<qsizetype>(cell.length));
    return std::nullopt;
}

QVariant ResultSet::value(std::size_t row, int column) const
{
    const Cell& cell = cells_[row * static_cast<std::size_t>(columns_.size()) + static_cast<std::size_t>(column)];
    switch (cell.kind) {
    case Kind::Null:
        // A NULL cell comes back as a null QVariant of type QString, not as an invalid QVariant.
        return QVariant(QMetaType::fromType<QString>());
    case Kind::Integer:
        return QVariant(cell.integer);
    case Kind::Double:
        return QVariant(cell.real);
    case Kind::Text:
        return QVariant(QString::fromUtf8(text_.constData() + cell.offset, static_cast<qsizetype>(cell.length)));
    case Kind::Text16:
        return QVariant(QString(reinterpret_cast<const QChar*>(text16_.data() + cell.offset),
                                static_cast<qsizetype>(cell.length)));
    case Kind::Variant:
        return variants_[cell.offset];
    }
    // Reached only for a kind outside the enum, and gives an invalid QVariant.
    return {};
}

} // namespace ledora
