#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace ledora {

// The hidden result grid: plain texts by column and row. Cells keep their texts when the row count
// shrinks, like the grid component; the reset clears them.
class ResultGrid : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultGrid(QObject* parent = nullptr);

    int RowCount() const { return rowCount_; }
    int ColCount() const { return colCount_; }
    void setRowCount(int rows);
    void setColCount(int cols);
    QString Cells(int col, int row) const;
    void setCells(int col, int row, const QString& text);
    void clearRow(int row);

    // sdg_excel_upload_ini: 2 rows, 11 columns, titles in row 0.
    void reset();
    // Fills the empty last row from column 0 upward, then grows by one.
    void writeRow(const QStringList& cells);
    // Grows by one without writing.
    void addBlankRow();

    static const QStringList& titles();

    // A grid nobody reads (the command line without an export) counts its rows but drops their
    // texts: a big check writes tens of thousands of rows.
    void dropCells() { keepsCells_ = false; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    int rowCount_ = 10;
    int colCount_ = 5;
    bool keepsCells_ = true;
    std::vector<QStringList> cells_;  // rows, each a list of column texts; may reach past rowCount_
};

} // namespace ledora
