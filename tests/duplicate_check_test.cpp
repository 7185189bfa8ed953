/*
 * Tests the duplicate record-number job end to end against a JobSite on each route. CheckRun wraps
 * one site, a result grid and the job's summary, and runs the job on them. Each test seeds the
 * site: customers into vesk, items into total, price rows into ledora, one oh<customer> delivery
 * table per customer, and the next number to draw. It then compares the statements the job issued,
 * the logged entries, the grid rows, the final ledora rows, the progress and the summary counts.
 * The report-only mode, rollback on a failing group and quoting are tested on every route.
 */
#include "job_site.h"

#include "core/error.h"
#include "jobs/duplicate_check.h"
#include "report/result_grid.h"

namespace ledora::jobtest {
namespace {

// The job opens every run with this count and then the group listing, even when no group exists,
// as the second-run test expects. The two differ only in the cnt alias.
const QString kCount1 = QStringLiteral("SELECT rno, count(*)  FROM ledora\nGROUP BY rno\nHAVING count(*) > 1");
const QString kGroups = QStringLiteral("SELECT rno, count(*) as cnt  FROM ledora\nGROUP BY rno\nHAVING count(*) > 1");
// One draw per repaired row. In mainSite the draws give 5012 and then 5013, in the order the pairs
// are handled.
const QString kDraw = QStringLiteral("select LEDORA_rno.nextval mDATA from DUAL");
struct CheckRun {
    explicit CheckRun(JobSite::Route route = JobSite::Route::Sqlite) : site(route) {}

    // Each call builds a fresh job on the same site and grid and overwrites summary. repair false
    // asks the job only to report.
    void run(bool repair = true)
    {
        DuplicateCheck job(site.data(), site.log, grid, site.progress, repair);
        job.setRoute(site.jobRoute());
        job.setBatchSize(JobSite::kBatch);
        job.run();
        summary = job.summary();
    }

    // Every row under the titles, cells joined by "|"; the empty last row included.
    QStringList gridRows() const
    {
        QStringList rows;
        // Row 0 holds the titles, so reading starts at 1. Cells takes the column first and the row
        // second.
        for (int r = 1; r < grid.RowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid.ColCount(); ++c)
                cells << grid.Cells(c, r);
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    // Ordering by rowid keeps the insertion order that the expected lists follow. A NULL rno reads
    // back as "~", as the NullRecordNumberGroup case expects.
    QStringList prices() { return site.rows(QStringLiteral("select rno, ocode, code, cost, vat from ledora order by rowid")); }

    JobSite site;
    ResultGrid grid;
    DuplicateCheck::Summary summary;
};

// Customer 1001 with item 20345 delivered twice (the later insert has the lower delivery rno) and
// a second price row of the same group whose customer, item and deliveries are all unknown.
void mainSite(JobSite& site)
{
    // Only 1001 is a known customer, so the 1002 row of the group logs an empty customer name.
    site.exec(QStringLiteral("insert into vesk (ocode, oname, io) values ('1001', 'Hanil', 'O')"));
    // The 'X' row shares the code but the job reads only s = 'G', so the item name logged is PIPE,
    // not OTHER.
    site.exec(QStringLiteral("insert into total (code, s, name, tsize, company, detailsize) values "
                             "('20345', 'G', 'PIPE', '20A', 'KS', '20A-L'), ('20345', 'X', 'OTHER', 'X', 'X', 'X')"));
    // rno 7 appears twice and forms the only group. rno 8 stands alone and keeps its number.
    site.exec(QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values "
                             "(7, '1001', '20345', 1200, 120), (7, '1002', '777', 300, 30), (8, '1001', '1', 5, 5)"));
    site.deliveryTable(QStringLiteral("1001"));
    site.deliveryTable(QStringLiteral("1002"));
    // Of the 20345 deliveries, rno 1 has the highest onecost (1500 against 1400), so the repair
    // sets cost 1500 and vat 150. The 99999 row is another item, so the count entry reports 2
    // deliveries.
    site.exec(QStringLiteral("insert into oh1001 (rno, ocode, code, dday, many, onecost, vat) values "
                             "(2, '1001', '20345', '20240210', 5, 1400, 140), "
                             "(1, '1001', '20345', '20240105', 10, 1500, 150), "
                             "(3, '1001', '99999', '20240301', 1, 9000, 900)"));
    // The first number drawn is 5012.
    site.nextRecordNumber(5012);
}

class DuplicateCheckMain : public ::testing::TestWithParam<JobSite::Route> {};

TEST_P(DuplicateCheckMain, StatementsLogGridAndPricesOfOneGroup)
{
    CheckRun check(GetParam());
    mainSite(check.site);
    check.run();

    // Per pair the job reads the customer, the item, the delivery count, the deliveries, the
    // deliveries again ordered by rno, then draws and updates. The update matches on ocode and
    // code, not on rno 7, so every ledora row of that pair is renumbered.
    EXPECT_EQ(check.site.statements, QStringList({
        kCount1, kGroups,
        QStringLiteral("select * from ledora\nwhere rno = '7'"),
        QStringLiteral("select * from vesk\nwhere ocode = '1001'"),
        QStringLiteral("select * from total\nwhere s = 'G' and code = '20345'"),
        QStringLiteral("select count(*) as finddata from oh1001\nwhere code = '20345' and ocode = '1001'"),
        QStringLiteral("select * from oh1001\nwhere code = '20345' and ocode = '1001'"),
        QStringLiteral("select * from oh1001\nwhere ocode = '1001' and code = '20345'\norder by rno"),
        kDraw,
        QStringLiteral("update ledora set rno = '5012',cost = '1500',vat = '150'\nwhere ocode = '1001' and code = '20345'"),
        QStringLiteral("select * from vesk\nwhere ocode = '1002'"),
        QStringLiteral("select * from total\nwhere s = 'G' and code = '777'"),
        QStringLiteral("select count(*) as finddata from oh1002\nwhere code = '777' and ocode = '1002'"),
        QStringLiteral("select * from oh1002\nwhere code = '777' and ocode = '1002'"),
        QStringLiteral("select * from oh1002\nwhere ocode = '1002' and code = '777'\norder by rno"),
        kDraw,
        // No delivery priced above 0: only the number changes.
        QStringLiteral("update ledora set rno = '5013'\nwhere ocode = '1002' and code = '777'"),
    }));

    const QString known = QStringLiteral(
        "\r거레선명칭-->Hanil\r거래선코드-->1001\r품목코드->20345\r품목명칭-->PIPE\r품목규격->20A\r제조회사->KS");
    // Builds one entry per delivery. In "7/2", 7 is the group's rno and 2 the rows sharing it.
    const auto delivery = [](const char* dday, const char* many, const char* cost, const char* vat) {
        return QStringLiteral("\r20345-<중복코드 설정된 단가확인 요망>-7/2\r출고날자-->%1"
                              "\r거레선명칭-->Hanil\r거래선코드-->1001\r품목코드->20345\r품목명칭-->PIPE"
                              "\r품목규격->20A\r제조회사->KS\r처리수량->%2"
                              "\r출고된단가(기존에처리된단가,공급가액)-->%3\r출고된세액(기존에처리된단가,세액)-->%4\r\r\n")
            .arg(QLatin1String(dday), QLatin1String(many), QLatin1String(cost), QLatin1String(vat));
    };
    // The unknown customer and item show empty texts, not those of the row before.
    const QString unknown = QStringLiteral(
        "\r거레선명칭-->\r거래선코드-->1002\r품목코드->777\r품목명칭-->\r품목규격->\r제조회사->");
    // Six entries for 20345: count, two deliveries, closing. For 777: count, closing. The trailing
    // number of the count entry is the delivery count, 2 for 20345 and 0 for 777. Deliveries are
    // logged in the order the unordered select returns them, so 20240210 comes before 20240105.
    EXPECT_EQ(check.site.logBytes(), logged({
        QStringLiteral("\r20345-<중복코드 처리건수>-7/2건중복/2:처리건수") + known
            + QStringLiteral("\r등록된단가-->1200\r등록된세액-->120\r\r\n"),
        delivery("20240210", "5", "1400", "140"),
        delivery("20240105", "10", "1500", "150"),
        QStringLiteral("\r20345-<중복 설정된 단가.. 위치수정>-7/2") + known
            + QStringLiteral("\r등록된단가-->1200\r등록된세액-->120\r\r\n"),
        QStringLiteral("\r777-<중복코드 처리건수>-7/2건중복/0:처리건수") + unknown
            + QStringLiteral("\r등록된단가-->300\r등록된세액-->30\r\r\n"),
        QStringLiteral("\r777-<중복 설정된 단가.. 위치수정>-7/2") + unknown
            + QStringLiteral("\r등록된단가-->300\r등록된세액-->30\r\r\n"),
    }));

    // The count row fills only the first column. The closing row repeats the delivery whose price
    // was taken (20240105, 1500/150); for 777 it has only ocode and code. Each pair ends with a
    // blank row, then one blank closes the group, then comes the grid's empty last row: 5 + 3 + 1
    // + 1 = 10.
    EXPECT_EQ(check.gridRows(), QStringList({
        QStringLiteral("20345-중복코드 처리건수 : 7/2건중복/2:처리건수||||||||||"),
        QStringLiteral("20345-코드중복-설정된단가-출고내역확인 요망 : 7/2|20240210|1001|Hanil|20345|PIPE|20A|5|KS|1400|140"),
        QStringLiteral("20345-코드중복-설정된단가-출고내역확인 요망 : 7/2|20240105|1001|Hanil|20345|PIPE|20A|10|KS|1500|150"),
        QStringLiteral("20345-중복 설정된 단가삭제 처리내역 : 7/2|20240105|1001|Hanil|20345|PIPE|20A|10|KS|1500|150"),
        QStringLiteral("||||||||||"),
        QStringLiteral("777-중복코드 처리건수 : 7/2건중복/0:처리건수||||||||||"),
        QStringLiteral("777-중복 설정된 단가삭제 처리내역 : 7/2||1002||777||||||"),
        QStringLiteral("||||||||||"),
        QStringLiteral("||||||||||"),
        QStringLiteral("||||||||||"),
    }));

    // The 20345 row takes 5012 and the delivery price. The 777 row takes 5013 and keeps 300/30.
    // The rno 8 row is untouched.
    EXPECT_EQ(check.prices(), QStringList({QStringLiteral("5012|1001|20345|1500|150"),
                                           QStringLiteral("5013|1002|777|300|30"),
                                           QStringLiteral("8|1001|1|5|5")}));
    // Progress counts groups: one group gives a maximum of 1, fully reached.
    EXPECT_EQ(check.site.progress.max(), 1);
    EXPECT_EQ(check.site.progress.progress(), 1);
    EXPECT_EQ(check.summary.groups, 1);
    // priceRows counts the group's two ledora rows, repairs counts the two updates, and entries
    // counts the six log entries above.
    EXPECT_EQ(check.summary.priceRows, 2);
    EXPECT_EQ(check.summary.repairs, 2);
    EXPECT_EQ(check.summary.entries, 6);
    // The group's repairs are one unit.
    EXPECT_EQ(check.site.unitStatements, check.site.unitBegin() + QStringList{QStringLiteral("COMMIT")});
}

// This suite lists its three routes by name instead of using bothRoutes().
INSTANTIATE_TEST_SUITE_P(Routes, DuplicateCheckMain,
                         ::testing::Values(JobSite::Route::Sqlite, JobSite::Route::Odbc, JobSite::Route::Postgres),
                         routeTestName);

// The job's cases on every engine the tests run (the ODBC route to SQLite is SQLite again).
class DuplicateCheck : public ::testing::TestWithParam<JobSite::Route> {};

TEST_P(DuplicateCheck, SecondRunFindsNothingAndChangesNothing)
{
    CheckRun check(GetParam());
    mainSite(check.site);
    check.run();
    const QByteArray logBefore = check.site.logBytes();
    const QStringList pricesBefore = check.prices();
    // Cleared so that only the second run's statements are compared.
    check.site.statements.clear();

    check.run();
    // After the first run the numbers are 5012, 5013 and 8. No rno is shared, so only the two
    // opening queries run.
    EXPECT_EQ(check.site.statements, QStringList({kCount1, kGroups}));
    EXPECT_EQ(check.site.logBytes(), logBefore);
    EXPECT_EQ(check.prices(), pricesBefore);
    // Only the empty last row remains: the first run's rows do not survive into the second run's
    // grid.
    EXPECT_EQ(check.gridRows(), QStringList({QStringLiteral("||||||||||")}));
    // With no group found, progress has a maximum of 0.
    EXPECT_EQ(check.site.progress.max(), 0);
    EXPECT_EQ(check.site.progress.progress(), 0);
}

struct CheckCase {
    const char* name;
    QStringList setup;
    bool repair;
    QStringList pricesAfter;  // rno|ocode|code|cost|vat in insertion order
    // Expected summary.entries, the number of log entries written.
    int entries;
    int gridRows;             // rows under the titles, the empty last row included
};

// Lets gtest print the case by name in failure output instead of as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class DuplicateCheckCases : public ::testing::TestWithParam<std::tuple<CheckCase, JobSite::Route>> {};

TEST_P(DuplicateCheckCases, PricesEntriesAndRows)
{
    const auto& [c, route] = GetParam();
    CheckRun check(route);
    // Every case shares customer 1001, its empty oh1001 table and a first draw of 5012. The case's
    // setup adds the ledora and delivery rows.
    check.site.exec(QStringLiteral("insert into vesk (ocode, oname, io) values ('1001', 'Hanil', 'O')"));
    check.site.deliveryTable(QStringLiteral("1001"));
    check.site.nextRecordNumber(5012);
    for (const QString& sql : c.setup)
        check.site.exec(sql);
    check.run(c.repair);

    EXPECT_EQ(check.prices(), c.pricesAfter);
    EXPECT_EQ(check.summary.entries, c.entries);
    EXPECT_EQ(check.gridRows().size(), c.gridRows);
    // Whatever the case, progress ends at its maximum.
    EXPECT_EQ(check.site.progress.progress(), check.site.progress.max());
}

// Two rows of group 7 for customer 1001 with different items, so each row is its own pair.
const QString kTwoRows = QStringLiteral(
    "insert into ledora (rno, ocode, code, cost, vat) values (7, '1001', '20345', 1200, 120), (7, '1001', '111', 5, 5)");

// Per pair, entries are the count entry, one per delivery and the closing entry. Grid rows are the
// count row, one per delivery, the closing row and a blank, plus one blank per group and the empty
// last row. EqualHighest: 20345 with three deliveries gives 5 entries and 6 rows, 111 gives 2 and
// 3, so 7 entries and 11 rows. Test names join the case name and the route name with "_".
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, DuplicateCheckCases,
    ::testing::Combine(::testing::Values(
        CheckCase{"NoDuplicates",
                  {QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values "
                                  "(1, '1001', '20345', 1200, 120), (2, '1001', '111', 5, 5)")},
                  true,
                  {QStringLiteral("1|1001|20345|1200|120"), QStringLiteral("2|1001|111|5|5")},
                  0, 1},
        // The empty literal matches no row: the group only closes with its blank row.
        CheckCase{"NullRecordNumberGroup",
                  {QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values "
                                  "(NULL, '1001', '20345', 1200, 120), (NULL, '1001', '111', 5, 5)")},
                  true,
                  {QStringLiteral("~|1001|20345|1200|120"), QStringLiteral("~|1001|111|5|5")},
                  0, 2},
        CheckCase{"EqualHighestPricesTakeTheTaxOfTheLowerDeliveryNumber",
                  {kTwoRows,
                   QStringLiteral("insert into oh1001 (rno, ocode, code, dday, many, onecost, vat) values "
                                  "(3, '1001', '20345', 'd3', 1, 1500, 99), (1, '1001', '20345', 'd1', 1, 1000, 100), "
                                  "(2, '1001', '20345', 'd2', 1, 1500, 150)")},
                  true,
                  {QStringLiteral("5012|1001|20345|1500|150"), QStringLiteral("5013|1001|111|5|5")},
                  2 + 3 + 2, 6 + 3 + 1 + 1},
        CheckCase{"PricesZeroNegativeOrNullKeepTheRegisteredPrice",
                  {kTwoRows,
                   QStringLiteral("insert into oh1001 (rno, ocode, code, dday, many, onecost, vat) values "
                                  "(1, '1001', '20345', 'd1', 1, 0, 10), (2, '1001', '20345', 'd2', 1, -5, 20), "
                                  "(3, '1001', '20345', 'd3', 1, NULL, NULL)")},
                  true,
                  {QStringLiteral("5012|1001|20345|1200|120"), QStringLiteral("5013|1001|111|5|5")},
                  2 + 3 + 2, 6 + 3 + 1 + 1},
        // A new number would leave both rows sharing it: reported, left as they are.
        CheckCase{"SamePairTwiceInAGroupIsLeft",
                  {QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values "
                                  "(7, '1001', '20345', 1200, 120), (7, '1001', '20345', 1200, 120)"),
                   QStringLiteral("insert into oh1001 (rno, ocode, code, dday, many, onecost, vat) values "
                                  "(1, '1001', '20345', 'd1', 1, 1500, 150)")},
                  true,
                  {QStringLiteral("7|1001|20345|1200|120"), QStringLiteral("7|1001|20345|1200|120")},
                  3 + 3, 4 + 4 + 1 + 1},
        // With another pair in the group every row is repaired; the pair's two rows end sharing the
        // second number drawn for it.
        CheckCase{"SamePairTwiceBesideAnotherPair",
                  {QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values "
                                  "(7, '1001', '20345', 1200, 120), (7, '1001', '20345', 1200, 120), "
                                  "(7, '1001', '111', 5, 5)"),
                   QStringLiteral("insert into oh1001 (rno, ocode, code, dday, many, onecost, vat) values "
                                  "(1, '1001', '20345', 'd1', 1, 1500, 150)")},
                  true,
                  {QStringLiteral("5013|1001|20345|1500|150"), QStringLiteral("5013|1001|20345|1500|150"),
                   QStringLiteral("5014|1001|111|5|5")},
                  3 + 3 + 2, 4 + 4 + 3 + 1 + 1},
        CheckCase{"RowsOfThePairOutsideTheGroupFollow",
                  {kTwoRows,
                   QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values (9, '1001', '20345', 1, 1)"),
                   QStringLiteral("insert into oh1001 (rno, ocode, code, dday, many, onecost, vat) values "
                                  "(1, '1001', '20345', 'd1', 1, 1500, 150)")},
                  true,
                  {QStringLiteral("5012|1001|20345|1500|150"), QStringLiteral("5013|1001|111|5|5"),
                   QStringLiteral("5012|1001|20345|1500|150")},
                  3 + 2, 4 + 3 + 1 + 1},
        CheckCase{"ReportOnlyWritesNothing",
                  {kTwoRows,
                   QStringLiteral("insert into oh1001 (rno, ocode, code, dday, many, onecost, vat) values "
                                  "(1, '1001', '20345', 'd1', 1, 1500, 150)")},
                  false,
                  {QStringLiteral("7|1001|20345|1200|120"), QStringLiteral("7|1001|111|5|5")},
                  3 + 2, 4 + 3 + 1 + 1}),
                       bothRoutes()),
    [](const auto& test) { return std::string(std::get<0>(test.param).name) + "_" + routeName(std::get<1>(test.param)); });

TEST_P(DuplicateCheck, ReportOnlyRunsNoRepairStatementAndSaysSo)
{
    CheckRun check(GetParam());
    mainSite(check.site);
    check.run(false);
    // No statement of the run may update or draw a number, on any route.
    for (const QString& statement : check.site.statements) {
        EXPECT_FALSE(statement.contains(QLatin1String("update"), Qt::CaseInsensitive)) << statement.toStdString();
        EXPECT_FALSE(statement.contains(QLatin1String("nextval"))) << statement.toStdString();
    }
    EXPECT_EQ(check.summary.repairs, 0);

    // Its closing entries and rows carry the mark where a repair's name the fix; the rest as ever.
    const QByteArray log = check.site.logBytes();
    EXPECT_FALSE(log.contains(toAnsi(QStringLiteral("위치수정"))));
    // One closing entry per pair, each carrying the report-only mark in place of the repair mark.
    EXPECT_EQ(log.count(toAnsi(QStringLiteral("-<중복 설정된 단가.. 보고만(변경 없음)>-7/2\r"))), 2);
    EXPECT_EQ(log.count(toAnsi(QStringLiteral("-<중복코드 처리건수>-7/2건중복/"))), 2);
    const QStringList rows = check.gridRows();
    // The report-only closing row still names the delivery a repair would have priced from:
    // 20240105 at 1500/150.
    EXPECT_TRUE(rows.contains(QStringLiteral("20345-중복 설정된 단가 보고만(변경 없음) : 7/2|20240105|1001|Hanil|20345|"
                                             "PIPE|20A|10|KS|1500|150")))
        << rows.join(QLatin1Char('\n')).toStdString();
    // No grid row carries the repair-done mark.
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const QString& row) {
        return row.contains(QStringLiteral("처리내역"));
    }));
}

TEST_P(DuplicateCheck, MissingDeliveryTableUndoesTheGroupAndNamesCustomerAndTable)
{
    CheckRun check(GetParam());
    // Customer 1003 has neither a vesk row nor a delivery table, which is why the message shows
    // "()" with nothing inside.
    check.site.exec(QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values "
                                   "(7, '1001', '20345', 1200, 120), (7, '1003', '20345', 5, 5)"));
    check.site.deliveryTable(QStringLiteral("1001"));
    check.site.nextRecordNumber(5012);

    QString message;
    // If run returns normally, FAIL ends the test inside the try.
    try {
        check.run();
        FAIL() << "no error";
    } catch (const Error& error) {
        message = error.message();
    }
    EXPECT_TRUE(message.startsWith(QStringLiteral("거래선 1003 ()의 납품 테이블 oh1003을 읽을 수 없습니다: ")))
        << message.toStdString();
    // The job stops at its first statement on oh1003, the delivery count.
    EXPECT_EQ(check.site.statements.last(),
              QStringLiteral("select count(*) as finddata from oh1003\nwhere code = '20345' and ocode = '1003'"));
    // The first pair's repair went back with its group, so the next run finds the whole group.
    EXPECT_EQ(check.prices(), QStringList({QStringLiteral("7|1001|20345|1200|120"),
                                           QStringLiteral("7|1003|20345|5|5")}));
    EXPECT_EQ(check.site.unitStatements, check.site.unitBegin() + QStringList{QStringLiteral("ROLLBACK")});
    // The first row's count and repair entries, then the entry that says they were undone.
    const QByteArray log = check.site.logBytes();
    // The first pair has no deliveries in oh1001, so it logged only its count and closing entries.
    // The undo entry makes 3.
    EXPECT_EQ(log.count(kStamp), 3);
    // The undo entry ends the log and carries the same message the Error holds.
    EXPECT_TRUE(log.endsWith(toAnsi(QStringLiteral("\r<중복 처리 되돌림>-7/2\r사유-->") + message
                                    + QStringLiteral("\r안내-->이 중복 번호의 변경을 모두 되돌렸습니다. 다음 점검에서 "
                                                     "다시 처리합니다.\r\r\n\r\n"))));
}

TEST_P(DuplicateCheck, QuotesInValuesAreDoubledInStatementsOnly)
{
    CheckRun check(GetParam());
    // An apostrophe in the customer name, in the item code and in the ledora code, plus a double
    // quote in the size.
    check.site.exec(QStringLiteral("insert into vesk (ocode, oname, io) values ('1001', 'O''Neil', 'O')"));
    check.site.exec(QStringLiteral("insert into total (code, s, name, tsize, company, detailsize) values "
                                   "('20''345', 'G', 'PIPE', '1/2\"', 'KS', '')"));
    check.site.exec(QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values "
                                   "(7, '1001', '20''345', 1200, 120), (7, '1001', '111', 5, 5)"));
    check.site.deliveryTable(QStringLiteral("1001"));
    check.site.exec(QStringLiteral("insert into oh1001 (rno, ocode, code, dday, many, onecost, vat) values "
                                   "(1, '1001', '20''345', 'd1', 1, 1500, 150)"));
    check.site.nextRecordNumber(5012);
    check.run();

    // The statement text is compared only on the Statements route. Other routes are checked
    // through the stored data and the log below.
    if (check.site.jobRoute() == JobRoute::Statements) {
        EXPECT_TRUE(check.site.statements.contains(QStringLiteral("select * from total\nwhere s = 'G' and code = '20''345'")));
        EXPECT_TRUE(check.site.statements.contains(QStringLiteral(
            "update ledora set rno = '5012',cost = '1500',vat = '150'\nwhere ocode = '1001' and code = '20''345'")));
    }
    // The stored code keeps a single apostrophe, so the update matched the row through the doubled
    // literal.
    EXPECT_EQ(check.prices().first(), QStringLiteral("5012|1001|20'345|1500|150"));
    const QByteArray log = check.site.logBytes();
    // Log text is written from the read values, undoubled.
    EXPECT_TRUE(log.contains(toAnsi(QStringLiteral("거레선명칭-->O'Neil\r"))));
    EXPECT_TRUE(log.contains(toAnsi(QStringLiteral("품목규격->1/2\"\r"))));
}

TEST_P(DuplicateCheck, CustomerCodeUnfitForATableNameStopsBeforeItIsUsed)
{
    CheckRun check(GetParam());
    // A space in the customer code makes it unfit to form the oh table name.
    check.site.exec(QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values "
                                   "(7, '10 01', '20345', 1200, 120), (7, '10 01', '111', 5, 5)"));
    EXPECT_THROW(check.run(), Error);
    // No statement carries the code, so even the customer lookup, which would quote it, never ran.
    for (const QString& statement : check.site.statements)
        EXPECT_FALSE(statement.contains(QLatin1String("10 01"))) << statement.toStdString();
    // Only the entry that the group was undone.
    EXPECT_EQ(check.site.logBytes().count(kStamp), 1);
    // The group is undone before its count entry is written, leaving only this entry.
    EXPECT_TRUE(check.site.logBytes().contains(toAnsi(QStringLiteral("<중복 처리 되돌림>-7/2"))));
}

INSTANTIATE_TEST_SUITE_P(Routes, DuplicateCheck, bothRoutes(),
                         routeTestName);

} // namespace
} // namespace ledora::jobtest
