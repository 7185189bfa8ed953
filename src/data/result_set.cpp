#include "data/result_set.h"

namespace ledora {

void ResultSet::clear()
{
    columns_.clear();
    cells_.clear();
    text_.resize(0);  // keeps its room for the next result
    text16_.clear();
    variants_.clear();
    lastName_.clear();
    lastIndex_ = -1;
}

void ResultSet::setColumns(QStringList columns)
{
    clear();
    columns_ = std::move(columns);
}

int ResultSet::columnIndex(const QString& name) const
{
    // The jobs read the same few columns row after row.
    if (lastIndex_ >= 0 && name == lastName_)
        return lastIndex_;
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0) {
            lastName_ = name;
            lastIndex_ = static_cast<int>(i);
            return lastIndex_;
        }
    }
    return -1;
}

void ResultSet::addNull()
{
    cells_.emplace_back();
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
    cell.offset = static_cast<std::uint64_t>(text_.size());
    cell.length = static_cast<std::uint32_t>(bytes);
    text_.append(utf8, bytes);
}

void ResultSet::addText16(const char16_t* utf16, std::size_t units)
{
    Cell& cell = cells_.emplace_back();
    cell.kind = Kind::Text16;
    cell.offset = text16_.size();
    cell.length = static_cast<std::uint32_t>(units);
    text16_.append(utf16, units);
}

void ResultSet::addVariant(const QVariant& value)
{
    Cell& cell = cells_.emplace_back();
    cell.kind = Kind::Variant;
    cell.offset = variants_.size();
    variants_.push_back(value);
}

QVariant ResultSet::value(std::size_t row, int column) const
{
    const Cell& cell = cells_[row * static_cast<std::size_t>(columns_.size()) + static_cast<std::size_t>(column)];
    switch (cell.kind) {
    case Kind::Null:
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
    return {};
}

} // namespace ledora
