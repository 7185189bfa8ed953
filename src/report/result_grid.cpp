/*
 * Serves a table model over plain texts kept apart from its row and column counts. cells_ may hold
 * rows beyond the count, so shrinking and growing again shows the old texts. reset gives 2 rows
 * and 11 columns with the titles in row 0, and writeRow then fills the empty last row and adds a
 * new one. Views learn of each change through the model's signals. After dropCells no texts are
 * stored, while the counts still change.
 */
#include "report/result_grid.h"

#include <algorithm>

namespace ledora {

ResultGrid::ResultGrid(QObject* parent) : QAbstractTableModel(parent) {}

const QStringList& ResultGrid::titles()
{
    static const QStringList t = {
        QStringLiteral("구분"),     QStringLiteral("날자"),   QStringLiteral("거래처코드"),
        QStringLiteral("거래처명"), QStringLiteral("제품코드"), QStringLiteral("제품명"),
        QStringLiteral("규격"),     QStringLiteral("수량"),   QStringLiteral("제조회사"),
        QStringLiteral("공급가액"), QStringLiteral("세액")};
    return t;
}

void ResultGrid::setRowCount(int rows)
{
    // A negative count becomes 0. Only the rows added or removed are signalled, and stored texts
    // stay.
    rows = std::max(rows, 0);
    if (rows > rowCount_) {
        beginInsertRows(QModelIndex(), rowCount_, rows - 1);
        rowCount_ = rows;
        endInsertRows();
    } else if (rows < rowCount_) {
        beginRemoveRows(QModelIndex(), rows, rowCount_ - 1);
        rowCount_ = rows;
        endRemoveRows();
    }
}

void ResultGrid::setColCount(int cols)
{
    cols = std::max(cols, 0);
    if (cols == colCount_)
        return;
    // A column change resets the whole model, since views must read every column again.
    beginResetModel();
    colCount_ = cols;
    endResetModel();
}

QString ResultGrid::Cells(int col, int row) const
{
    // Cells never written, and rows past the stored ones, read as empty.
    if (row < 0 || col < 0 || row >= static_cast<int>(cells_.size()))
        return {};
    const QStringList& r = cells_[static_cast<std::size_t>(row)];
    return col < r.size() ? r.at(col) : QString();
}

void ResultGrid::setCells(int col, int row, const QString& text)
{
    if (row < 0 || col < 0 || !keepsCells_)
        return;
    if (row >= static_cast<int>(cells_.size()))
        cells_.resize(static_cast<std::size_t>(row) + 1);
    QStringList& r = cells_[static_cast<std::size_t>(row)];
    while (r.size() <= col)
        r.append(QString());
    r[col] = text;
    // Texts outside the current counts are stored silently; views see them once the counts grow.
    if (row < rowCount_ && col < colCount_)
        emit dataChanged(index(row, col), index(row, col));
}

void ResultGrid::clearRow(int row)
{
    if (row >= 0 && row < static_cast<int>(cells_.size()))
        cells_[static_cast<std::size_t>(row)].clear();
    if (row >= 0 && row < rowCount_ && colCount_ > 0)
        emit dataChanged(index(row, 0), index(row, colCount_ - 1));
}

void ResultGrid::reset()
{
    // n is read before the loop: the count drops to 2 on the first pass, yet the texts of all n
    // rows are cleared. For example, with 40 rows, rows 0 to 39 are emptied and the count ends at
    // 2.
    const int n = RowCount();
    for (int i = 0; i < n; ++i) {
        clearRow(i);
        setRowCount(2);
    }
    setColCount(11);
    for (int c = 0; c < titles().size(); ++c)
        setCells(c, 0, titles().at(c));
}

void ResultGrid::writeRow(const QStringList& cells)
{
    const int last = RowCount() - 1;
    if (keepsCells_ && last >= 0 && !cells.isEmpty()) {
        if (last >= static_cast<int>(cells_.size()))
            cells_.resize(static_cast<std::size_t>(last) + 1);
        QStringList& r = cells_[static_cast<std::size_t>(last)];
        // A stored row no longer than the new list is replaced whole; a longer one keeps its texts
        // past the new list's end.
        if (r.size() <= cells.size()) {
            r = cells;  // shares the list
        } else {
            for (int c = 0; c < cells.size(); ++c)
                r[c] = cells.at(c);
        }
        // One change signal for the row: a check writes thousands of rows of a dozen cells.
        if (last < rowCount_ && colCount_ > 0)
            emit dataChanged(index(last, 0), index(last, std::min<int>(static_cast<int>(cells.size()), colCount_) - 1));
    }
    // Grows even when texts are dropped, so counts stay right. After reset's 2 rows, the first
    // call writes row 1 and the count becomes 3.
    setRowCount(RowCount() + 1);
}

void ResultGrid::addBlankRow()
{
    setRowCount(RowCount() + 1);
}

int ResultGrid::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : rowCount_;
}

int ResultGrid::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount_;
}

QVariant ResultGrid::data(const QModelIndex& index, int role) const
{
    // Only the display and edit roles carry text.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Cells(index.column(), index.row());
}

} // namespace ledora
