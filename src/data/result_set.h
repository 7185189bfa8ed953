#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ledora {

// The rows of one result, read to the end when the query opened. Cells are kept compact (numbers
// as they are, texts as UTF-8 bytes in one buffer) and become Qt values only when a column is
// read, since a job reads one or two columns of rows that carry a dozen.
class ResultSet {
public:
    void clear();

    void setColumns(QStringList columns);
    const QStringList& columns() const { return columns_; }
    // Only these columns of the coming results are read into cells (matched without regard to
    // case); an empty list keeps all. Holds until set again.
    void keepOnly(QStringList names);
    // Whether the column's cells hold its values; a column not kept holds NULLs.
    bool keeps(int column) const { return keep_.empty() || keep_[static_cast<std::size_t>(column)]; }
    // The column's index, matched without regard to case; -1 when the result has none such.
    int columnIndex(const QString& name) const;
    int columnIndex(QLatin1StringView name) const;

    // Filling: one call per cell, row after row.
    void addNull();
    // For a column not kept: adds its NULL cell and says so, and the reader skips its value.
    bool passOver(int column);
    void addInteger(qint64 value);
    void addDouble(double value);
    void addText(const char* utf8, int bytes);
    void addText16(const char16_t* utf16, std::size_t units);
    void addVariant(const QVariant& value);

    std::size_t rowCount() const { return columns_.isEmpty() ? 0 : cells_.size() / static_cast<std::size_t>(columns_.size()); }
    bool empty() const { return rowCount() == 0; }
    QVariant value(std::size_t row, int column) const;
    // A text cell as a string, without a value object on the way; empty for any other cell.
    std::optional<QString> text(std::size_t row, int column) const;

private:
    enum class Kind : std::uint8_t { Null, Integer, Double, Text, Text16, Variant };
    struct Cell {
        Kind kind = Kind::Null;
        std::uint32_t length = 0;  // bytes of a text
        union {
            qint64 integer;
            double real;
            std::uint64_t offset;  // of a text in text_, of a value in variants_
        };
        Cell() : integer(0) {}
    };

    QStringList columns_;
    QStringList kept_;
    std::vector<bool> keep_;  // per column of this result; empty: all
    std::vector<Cell> cells_;
    QByteArray text_;
    std::u16string text16_;
    std::vector<QVariant> variants_;
    // The names asked for lately and their indexes: a job reads the same few columns of every row
    // in turn. Literal names are known by their address.
    static constexpr int kRemembered = 8;
    struct NameSlot {
        QString name;
        int index = -1;
    };
    struct LiteralSlot {
        const char* name = nullptr;
        int index = -1;
    };
    mutable NameSlot names_[kRemembered];
    mutable LiteralSlot literals_[kRemembered];
    mutable int nextName_ = 0;
    mutable int nextLiteral_ = 0;
};

} // namespace ledora
