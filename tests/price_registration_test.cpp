/*
 * Checks the price-registration job against a seeded JobSite. Each test fills the customer (vesk),
 * item (total), price (ledora) and per-customer delivery (ohNNN) tables, runs the job with a fixed
 * date and batch size, then compares the exact statements, log bytes, ledora rows, progress and
 * summary counters. As the expectations show, each customer with io 'O' or 'I' has each distinct
 * delivered code checked against ledora. A missing code is inserted with the highest delivered
 * price, the item's 'G' texts and a drawn record number. RegistrationRun pairs one site with
 * repeatable runs, and the suites repeat over several database routes.
 */
#include "job_site.h"

#include "core/error.h"
#include "jobs/price_registration.h"

namespace ledora::jobtest {
namespace {

// The customer filter admits io 'O' and 'I' only, so mainSite's customer '999' with io 'X' never
// reaches the delivery queries. These two statements open every run.
const QString kCustomerCount = QStringLiteral("select count(*) as cnt from vesk\nwhere io in ('O','I')");
const QString kCustomers = QStringLiteral("select * from vesk\nwhere io in ('O','I')");
// The record-number draw runs once per inserted row, right before its insert; nextRecordNumber
// sets the first value it yields, 812 in mainSite.
const QString kDraw = QStringLiteral("select LEDORA_rno.nextval mDATA from DUAL");
// Injected through setToday, this date reaches each new row as ADDITEMDAY '20240305', so results
// don't depend on the day the test runs.
const QDate kToday(2024, 3, 5);

// Each run() builds a new job on the same site, so a second run sees what the first committed,
// while summary keeps only the last completed run's counters.
struct RegistrationRun {
    explicit RegistrationRun(JobSite::Route route = JobSite::Route::Sqlite) : site(route) {}

    void run()
    {
        PriceRegistration job(site.data(), site.log, site.progress);
        job.setToday([] { return kToday; });
        job.setRoute(site.jobRoute());
        job.setBatchSize(JobSite::kBatch);
        job.run();
        // Copied only after run() returns, so a throwing run leaves summary as it was.
        summary = job.summary();
    }

    QStringList prices()
    {
        // Ordered by rowid so rows come back in insertion order; unset columns print as '~', as
        // the seeded row 5 shows.
        return site.rows(QStringLiteral("select rno, ocode, code, cost, vat, name, Tsize, company, detailsize, "
                                        "visible, ADDITEM, ADDITEMDAY from ledora order by rowid"));
    }

    JobSite site;
    PriceRegistration::Summary summary;
};

// Customer 107 'Alpha' delivered item 203 twice and item 301, which has its price row already.
void mainSite(JobSite& site)
{
    // Customer '999' lies outside the io filter, so progress and summary.customers both count only
    // 107.
    site.exec(QStringLiteral("insert into vesk (ocode, oname, io) values ('107', 'Alpha', 'O'), ('999', 'Idle', 'X')"));
    // Both rows carry code 203, but only the s = 'G' row supplies the texts; the 'X' row's NUT and
    // M9 must not appear.
    site.exec(QStringLiteral("insert into total (code, s, name, tsize, company, detailsize) values "
                             "('203', 'G', 'BOLT', 'M8', 'KS', 'M8X20'), ('203', 'X', 'NUT', 'M9', 'XX', 'X')"));
    // An existing price row makes 301 count as registered: it gets its count query and nothing
    // more.
    site.exec(QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values (5, '107', '301', 400, 40)"));
    site.deliveryTable(QStringLiteral("107"));
    // Code 203 was delivered at 950 (vat 95) and 900 (vat 90); the new row takes the highest, 950
    // and 95.
    site.exec(QStringLiteral("insert into oh107 (rno, ocode, code, dday, many, onecost, vat) values "
                             "(3, '107', '301', 'd3', 1, 400, 40), (2, '107', '203', 'd2', 1, 950, 95), "
                             "(1, '107', '203', 'd1', 1, 900, 90)"));
    // The draw will hand out 812 for the first new row.
    site.nextRecordNumber(812);
}

class PriceRegistrationMain : public ::testing::TestWithParam<JobSite::Route> {};

TEST_P(PriceRegistrationMain, StatementsEntryAndNewPriceRow)
{
    RegistrationRun reg(GetParam());
    mainSite(reg.site);
    reg.run();

    const QString pair203 = QStringLiteral("where ocode = '107' and code = '203'");
    // Deliveries are read in rno order, so 203 (rnos 1 and 2) is handled before 301 (rno 3). Only
    // 203 gets the item lookup, draw and insert. The text is compared exactly, including the
    // upper-case OH107 of the delivery query.
    EXPECT_EQ(reg.site.statements, QStringList({
        kCustomerCount, kCustomers,
        QStringLiteral("select * from OH107\nwhere ocode = '107'\norder by rno"),
        QStringLiteral("select count(*) as cnt from ledora\n") + pair203,
        // asked again under the lock the first registration takes
        QStringLiteral("select count(*) as cnt from ledora\n") + pair203,
        QStringLiteral("select * from oh107\n") + pair203 + QStringLiteral("\norder by rno"),
        QStringLiteral("select * from total\nwhere code = '203' and s = 'G'"),
        kDraw,
        QStringLiteral("insert into LEDORA\n"
                       "(rno,ocode,code,cost,name,Tsize,company,vat,detailsize,visible,ADDITEM,ADDITEMDAY)\n"
                       " values\n"
                       "(812,'107','203','950','BOLT','M8','KS','95','M8X20','T','1','20240305')"),
        QStringLiteral("select count(*) as cnt from ledora\nwhere ocode = '107' and code = '301'"),
    }));
    // Only the inserted code leaves an entry; the already registered 301 logs nothing.
    EXPECT_EQ(reg.site.logBytes(), logged({QStringLiteral(
        "107,Alpha<code insert>203,gname->BOLT,size->M8,company->KS,detailsize->M8X20,cost->950,vat->95")}));
    EXPECT_EQ(reg.prices(), QStringList({
        QStringLiteral("5|107|301|400|40|~|~|~|~|~|~|~"),
        QStringLiteral("812|107|203|950|95|BOLT|M8|KS|M8X20|T|1|20240305"),
    }));
    EXPECT_EQ(reg.site.progress.max(), 1);
    EXPECT_EQ(reg.site.progress.progress(), 1);
    EXPECT_EQ(reg.summary.customers, 1);
    // codes counts the distinct codes of the customer (203 and 301); registered and entries count
    // only the one new row.
    EXPECT_EQ(reg.summary.codes, 2);
    EXPECT_EQ(reg.summary.registered, 1);
    EXPECT_EQ(reg.summary.entries, 1);
    // One unit for the one customer of the filter.
    EXPECT_EQ(reg.site.unitStatements, reg.site.unitBegin() + QStringList{QStringLiteral("COMMIT")});
}

// This suite adds the Postgres route to the ones bothRoutes() gives the other suites.
INSTANTIATE_TEST_SUITE_P(Routes, PriceRegistrationMain,
                         ::testing::Values(JobSite::Route::Sqlite, JobSite::Route::Odbc, JobSite::Route::Postgres),
                         routeTestName);

// The job's cases on every engine the tests run (the ODBC route to SQLite is SQLite again).
class PriceRegistration : public ::testing::TestWithParam<JobSite::Route> {};

// A second run over the same site must change nothing: same log, same rows, no insert statement.
TEST_P(PriceRegistration, SecondRunFindsEverythingRegistered)
{
    RegistrationRun reg(GetParam());
    mainSite(reg.site);
    reg.run();
    const QByteArray logBefore = reg.site.logBytes();
    const QStringList pricesBefore = reg.prices();
    // Cleared so the insert check below looks only at the second run's statements.
    reg.site.statements.clear();

    reg.run();
    EXPECT_EQ(reg.site.logBytes(), logBefore);
    EXPECT_EQ(reg.prices(), pricesBefore);
    EXPECT_EQ(reg.summary.registered, 0);
    EXPECT_FALSE(reg.site.statements.join(QLatin1Char('\n')).contains(QLatin1String("insert")));
}

// One edge case of the job for a single customer; the expected rows are only those numbered from
// 812 upward.
struct RegistrationCase {
    const char* name;
    QStringList setup;      // customer 107 'Alpha' (io 'O') with an empty oh107 exists
    QStringList registered; // code|cost|vat|name of the rows added, in order
    QStringList entries;    // the log entries
    int codeQueries;        // how many registered-count statements ran
};

// Lets gtest print a case by its name rather than its raw bytes.
void PrintTo(const RegistrationCase& c, std::ostream* os)
{
    *os << c.name;
}

class PriceRegistrationCases : public ::testing::TestWithParam<std::tuple<RegistrationCase, JobSite::Route>> {};

TEST_P(PriceRegistrationCases, RowsAndEntries)
{
    const auto& [c, route] = GetParam();
    RegistrationRun reg(route);
    reg.site.exec(QStringLiteral("insert into vesk (ocode, oname, io) values ('107', 'Alpha', 'O')"));
    reg.site.deliveryTable(QStringLiteral("107"));
    // Code 'seen' is registered only for customer '0'. Its rno 1 stays below the 812 cut of the
    // row check, and CodeRegisteredOnlyForAnotherCustomer relies on it.
    reg.site.exec(QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values (1, '0', 'seen', 0, 0)"));
    reg.site.nextRecordNumber(812);
    for (const QString& sql : c.setup)
        reg.site.exec(sql);
    reg.run();

    // rno >= 812 leaves out the seeded rows (rno 1, and rno 2 in BlankAndCaseVariantCodes), so
    // only the job's rows are compared.
    EXPECT_EQ(reg.site.rows(QStringLiteral("select code, cost, vat, name from ledora where rno >= 812 order by rno")),
              c.registered);
    // With no entries expected, the log must be empty bytes, not the encoding of an empty list.
    EXPECT_EQ(reg.site.logBytes(), c.entries.isEmpty() ? QByteArray() : logged(c.entries));
    // The count asked again under the lock, right after the one that found the code missing, is one question.
    qsizetype counts = 0;
    for (qsizetype i = 0; i < reg.site.statements.size(); ++i) {
        const QString& s = reg.site.statements[i];
        // For example, the sequence count(A), count(A), count(B) counts 2.
        counts += s.startsWith(QLatin1String("select count(*) as cnt from ledora\n"))
            && (i == 0 || reg.site.statements[i - 1] != s);
    }
    // The number of registered-count questions is checked only on the Statements job route.
    if (reg.site.jobRoute() == JobRoute::Statements) {
        EXPECT_EQ(counts, c.codeQueries);
    }
    // Progress must reach its maximum even when nothing is registered or no customer passes the
    // filter.
    EXPECT_EQ(reg.site.progress.progress(), reg.site.progress.max());
}

// Builds an insert into oh107 from raw value tuples, which each case writes with its own SQL
// quoting.
QString deliveries(const char* values)
{
    return QStringLiteral("insert into oh107 (rno, ocode, code, dday, many, onecost, vat) values ")
        + QLatin1String(values);
}

// In BlankAndCaseVariantCodes, 'abc' already has a row, so of seven deliveries only 'abc', 'ABC'
// and 'abc ' are asked about, and two are inserted. In PricesZeroNegativeOrNullRegisterZero the
// best price is 0, registered with vat 0 rather than the 5 delivered with it. In
// EqualHighestPrices, 12.5 comes at rno 3 (vat 9) and rno 1 (vat 1.25); rno 1 wins. Each case runs
// on both routes, named case_route.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, PriceRegistrationCases,
    ::testing::Combine(::testing::Values(
        RegistrationCase{"EmptyDeliveryTable", {}, {}, {}, 0},
        RegistrationCase{"NoCustomerOfTheFilter",
                         {QStringLiteral("update vesk set io = 'X'")}, {}, {}, 0},
        RegistrationCase{"CustomerWithIoIIsIncluded",
                         {QStringLiteral("update vesk set io = 'I'"),
                          deliveries("(1, '107', 'A1', 'd', 1, 10, 1)")},
                         {QStringLiteral("A1|10|1|")},
                         {QStringLiteral("107,Alpha<code insert>A1,gname->,size->,company->,detailsize->,cost->10,vat->1")},
                         1},
        // Blank codes are taken but never asked about; case and trailing blanks make codes distinct.
        RegistrationCase{"BlankAndCaseVariantCodes",
                         {deliveries("(1, '107', '', 'd', 1, 10, 1), (2, '107', '   ', 'd', 1, 10, 1), "
                                     "(3, '107', NULL, 'd', 1, 10, 1), (4, '107', 'abc', 'd', 1, 10, 1), "
                                     "(5, '107', 'ABC', 'd', 1, 20, 2), (6, '107', 'abc ', 'd', 1, 30, 3), "
                                     "(7, '107', 'abc', 'd', 1, 40, 4)"),
                          QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values (2, '107', 'abc', 5, 5)")},
                         {QStringLiteral("ABC|20|2|"), QStringLiteral("abc |30|3|")},
                         {QStringLiteral("107,Alpha<code insert>ABC,gname->,size->,company->,detailsize->,cost->20,vat->2"),
                          QStringLiteral("107,Alpha<code insert>abc ,gname->,size->,company->,detailsize->,cost->30,vat->3")},
                         3},
        RegistrationCase{"CodeRegisteredOnlyForAnotherCustomer",
                         {deliveries("(1, '107', 'seen', 'd', 1, 10, 1)")},
                         {QStringLiteral("seen|10|1|")},
                         {QStringLiteral("107,Alpha<code insert>seen,gname->,size->,company->,detailsize->,cost->10,vat->1")},
                         1},
        RegistrationCase{"PricesZeroNegativeOrNullRegisterZero",
                         {deliveries("(1, '107', 'Z', 'd', 1, 0, 5), (2, '107', 'Z', 'd', 1, -3, 6), "
                                     "(3, '107', 'Z', 'd', 1, NULL, NULL)")},
                         {QStringLiteral("Z|0|0|")},
                         {QStringLiteral("107,Alpha<code insert>Z,gname->,size->,company->,detailsize->,cost->0,vat->0")},
                         1},
        RegistrationCase{"EqualHighestPricesTakeTheTaxOfTheLowerDeliveryNumber",
                         {deliveries("(3, '107', 'E', 'd', 1, 12.5, 9), (1, '107', 'E', 'd', 1, 12.5, 1.25), "
                                     "(2, '107', 'E', 'd', 1, 3, 3)")},
                         {QStringLiteral("E|12.5|1.25|")},
                         {QStringLiteral("107,Alpha<code insert>E,gname->,size->,company->,detailsize->,cost->12.5,vat->1.25")},
                         1},
        // The second code has no item row: it must not inherit the first code's texts.
        RegistrationCase{"ItemTextsStartEmptyForEachCode",
                         {QStringLiteral("insert into total (code, s, name, tsize, company, detailsize) values "
                                         "('K1', 'G', 'BOLT', 'M8', 'KS', 'M8X20')"),
                          deliveries("(1, '107', 'K1', 'd', 1, 10, 1), (2, '107', 'K2', 'd', 1, 20, 2)")},
                         {QStringLiteral("K1|10|1|BOLT"), QStringLiteral("K2|20|2|")},
                         {QStringLiteral("107,Alpha<code insert>K1,gname->BOLT,size->M8,company->KS,detailsize->M8X20,cost->10,vat->1"),
                          QStringLiteral("107,Alpha<code insert>K2,gname->,size->,company->,detailsize->,cost->20,vat->2")},
                         2},
        // Quotes are doubled in the statements; the entry and the stored row keep the values as read.
        RegistrationCase{"QuotesInValues",
                         {QStringLiteral("update vesk set oname = 'O''Neil'"),
                          QStringLiteral("insert into total (code, s, name, tsize, company, detailsize) values "
                                         "('B''1', 'G', 'Bolt ''A''', '1/2\"', 'K''S', '')"),
                          deliveries("(1, '107', 'B''1', 'd', 1, 10, 1)")},
                         {QStringLiteral("B'1|10|1|Bolt 'A'")},
                         {QStringLiteral("107,O'Neil<code insert>B'1,gname->Bolt 'A',size->1/2\",company->K'S,detailsize->,cost->10,vat->1")},
                         1}),
                       bothRoutes()),
    [](const auto& test) { return std::string(std::get<0>(test.param).name) + "_" + routeName(std::get<1>(test.param)); });

// Two customers with identical deliveries. Each gets P at its highest price, 30 (vat 3), and Q at
// 5. The rows are numbered 100 to 103 in customer order, then in order of first delivery, since P
// first appears at rno 1.
TEST_P(PriceRegistration, CodesAreTakenOncePerCustomer)
{
    RegistrationRun reg(GetParam());
    reg.site.exec(QStringLiteral("insert into vesk (ocode, oname, io) values ('107', 'Alpha', 'O'), ('108', 'Beta', 'I')"));
    for (const char* ocode : {"107", "108"}) {
        reg.site.deliveryTable(QString::fromLatin1(ocode));
        // %1 fills both the table name and the ocode column for the customer.
        reg.site.exec(QStringLiteral("insert into oh%1 (rno, ocode, code, dday, many, onecost, vat) values "
                                     "(1, '%1', 'P', 'd', 1, 10, 1), (2, '%1', 'P', 'd', 1, 30, 3), "
                                     "(3, '%1', 'Q', 'd', 1, 5, 1), (4, '%1', 'P', 'd', 1, 20, 2)")
                          .arg(QLatin1String(ocode)));
    }
    reg.site.nextRecordNumber(100);
    reg.run();

    EXPECT_EQ(reg.site.rows(QStringLiteral("select rno, ocode, code, cost, vat from ledora order by rno")),
              QStringList({QStringLiteral("100|107|P|30|3"), QStringLiteral("101|107|Q|5|1"),
                           QStringLiteral("102|108|P|30|3"), QStringLiteral("103|108|Q|5|1")}));
    // Four codes in all: P and Q once per customer, not once per delivery row.
    EXPECT_EQ(reg.summary.codes, 4);
    EXPECT_EQ(reg.site.progress.max(), 2);
    EXPECT_EQ(reg.site.progress.progress(), 2);
}

TEST_P(PriceRegistration, MissingDeliveryTableStopsTheJobAndKeepsWhatRan)
{
    RegistrationRun reg(GetParam());
    mainSite(reg.site);
    // Customer 108 gets no delivery table, so reading OH108 fails after 107 has been handled.
    reg.site.exec(QStringLiteral("insert into vesk (ocode, oname, io) values ('108', 'Beta', 'I')"));

    try {
        reg.run();
        // Reaching here means run() returned without the error.
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(QLatin1String("OH108"), Qt::CaseInsensitive))
            << error.message().toStdString();
    }
    // The failing delivery read is the last statement issued; nothing follows it.
    EXPECT_EQ(reg.site.statements.last(), QStringLiteral("select * from OH108\nwhere ocode = '108'\norder by rno"));
    // 107's new row 812 survives the later failure.
    EXPECT_EQ(reg.site.rows(QStringLiteral("select rno, code from ledora order by rno")),
              QStringList({QStringLiteral("5|301"), QStringLiteral("812|203")}));
    // Customer 107's registration, committed before. Customer 108 failed before its first change, so
    // no unit began and the log claims nothing undone.
    EXPECT_EQ(reg.site.logBytes().count(kStamp), 1);
    EXPECT_FALSE(reg.site.logBytes().contains(toAnsi(QStringLiteral("108,Beta<등록 되돌림>"))));
    EXPECT_EQ(reg.site.unitStatements, reg.site.unitBegin() + QStringList{QStringLiteral("COMMIT")});
    // Progress stands at 2 after the throw, counting the failed customer too.
    EXPECT_EQ(reg.site.progress.progress(), 2);
}

// A customer code with a space, '1 07', cannot form a table name. The job throws after reading the
// customer list and before any statement names such a table.
TEST_P(PriceRegistration, CustomerCodeUnfitForATableNameStopsBeforeItIsUsed)
{
    RegistrationRun reg(GetParam());
    reg.site.exec(QStringLiteral("insert into vesk (ocode, oname, io) values ('1 07', 'Alpha', 'O')"));
    EXPECT_THROW(reg.run(), Error);
    EXPECT_EQ(reg.site.statements, QStringList({kCustomerCount, kCustomers}));
}

INSTANTIATE_TEST_SUITE_P(Routes, PriceRegistration, bothRoutes(),
                         routeTestName);

} // namespace
} // namespace ledora::jobtest
