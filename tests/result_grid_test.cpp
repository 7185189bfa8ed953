/*
 * Checks the report grid's row and column counts. A fresh grid starts at 10 rows by 5 columns.
 * `reset` leaves a title row over one empty row, across 11 columns. Each written row fills the
 * current last row and then appends a new empty one. `addBlankRow` appends a row, so the row that
 * was last stays blank. `Cells` takes the column first, while the model's `index` takes the row
 * first.
 */
#include "report/result_grid.h"

#include <gtest/gtest.h>

using ledora::ResultGrid;

namespace {

// Looks only at the 11 columns that `reset` sets up, so it fits grids that have been reset.
bool rowEmpty(const ResultGrid& g, int row)
{
    for (int c = 0; c < 11; ++c)
        if (!g.Cells(c, row).isEmpty())
            return false;
    return true;
}

TEST(ResultGrid, StartsAsTheComponentDoes)
{
    ResultGrid g;
    EXPECT_EQ(g.RowCount(), 10);
    EXPECT_EQ(g.ColCount(), 5);
    EXPECT_TRUE(g.Cells(0, 0).isEmpty());
}

TEST(ResultGrid, WrittenRowsAreKeptUnlessDroppedAndCountedEitherWay)
{
    for (const bool drop : {false, true}) {
        ResultGrid g;
        if (drop)
            g.dropCells();
        // Trace: reset gives 2 rows. `writeRow` fills row 1 (3 rows), `addBlankRow` leaves row 2
        // blank (4 rows), and `writeRow` fills row 3 (5 rows). With cells dropped, the count is
        // the same but every text reads empty.
        g.reset();
        g.writeRow({"a", "b"});
        g.addBlankRow();
        g.writeRow({"c"});
        EXPECT_EQ(g.RowCount(), 5) << drop;
        EXPECT_EQ(g.Cells(0, 1), drop ? "" : "a") << drop;
        EXPECT_EQ(g.Cells(1, 1), drop ? "" : "b") << drop;
        EXPECT_TRUE(rowEmpty(g, 2)) << drop;
        EXPECT_EQ(g.Cells(0, 3), drop ? "" : "c") << drop;
    }
}

TEST(ResultGrid, ResetAfterALongRunLeavesTitlesOnlyEvenWhenGrownBack)
{
    ResultGrid g;
    g.reset();
    for (int i = 0; i < 48; ++i)
        g.writeRow({QString("row %1").arg(i), "x", "y", "z", "e", "f", "g", "h", "i", "j", "k"});
    // The 2 rows from reset plus one per write: 2 + 48 = 50.
    ASSERT_EQ(g.RowCount(), 50);

    g.reset();
    g.reset();  // twice is the same as once
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.ColCount(), 11);
    EXPECT_EQ(g.Cells(0, 0), "구분");
    EXPECT_EQ(g.Cells(4, 0), "제품코드");
    EXPECT_EQ(g.Cells(10, 0), "세액");
    // Growing the grid back must not bring the old texts back, so reset has to clear them rather
    // than only lower the count.
    g.setRowCount(50);
    for (int r = 1; r < 50; ++r)
        EXPECT_TRUE(rowEmpty(g, r)) << r;
}

TEST(ResultGrid, WritesFillTheLastRowAndBlankRowsStayEmpty)
{
    ResultGrid g;
    g.reset();
    g.writeRow({"count", "", ""});
    EXPECT_EQ(g.RowCount(), 3);
    EXPECT_EQ(g.Cells(0, 1), "count");
    EXPECT_TRUE(rowEmpty(g, 2));

    g.addBlankRow();
    g.writeRow({"repair"});
    EXPECT_EQ(g.RowCount(), 5);
    EXPECT_TRUE(rowEmpty(g, 2));
    EXPECT_EQ(g.Cells(0, 3), "repair");
    EXPECT_TRUE(rowEmpty(g, 4));
}

TEST(ResultGrid, ModelShowsTheSameTexts)
{
    ResultGrid g;
    g.reset();
    g.writeRow({"a", "b"});
    EXPECT_EQ(g.rowCount(), 3);
    EXPECT_EQ(g.columnCount(), 11);
    EXPECT_EQ(g.data(g.index(1, 1)).toString(), "b");
}

} // namespace
