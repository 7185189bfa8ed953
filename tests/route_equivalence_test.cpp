// The set-based route leaves what the statement route leaves: the same log, grid, ledora and
// journal records, on every engine, on a demo site full of odd cases; it keeps a concurrent
// registration safe and falls back to the statements where they give the messages.

#include "error_message.h"
#include "job_site.h"

#include "app/demo_fill.h"
#include "core/error.h"
#include "jobs/duplicate_check.h"
#include "jobs/price_registration.h"
#include "journal/change_journal.h"
#include "report/result_grid.h"

#include <QDir>

namespace ledora::jobtest {
namespace {

const QDate kToday(2024, 3, 5);

// What a run leaves behind, beside the log.
struct Outcome {
    QStringList grid;
    QStringList records;  // the journal's records, in order, without the units they fell in
    QString summary;

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << o.summary.toStdString() << " grid " << o.grid.size() << " records " << o.records.size();
}

QString rowText(const std::optional<JournalRow>& row)
{
    if (!row)
        return QStringLiteral("-");
    QStringList cells;
    for (qsizetype i = 0; i < row->columns.size(); ++i) {
        if (row->columns[i] != QLatin1String("rowid"))
            cells << row->columns[i] + QLatin1Char('=') + row->values[i].toString();
    }
    return cells.join(QLatin1Char(','));
}

QStringList journalRecords(const QString& file)
{
    QStringList records;
    if (file.isEmpty())
        return records;
    const JournalFile journal = readJournal(file);
    for (const JournalRecord& record : journal.records) {
        EXPECT_TRUE(record.committed);
        records << rowText(record.before) + QStringLiteral(" -> ") + rowText(record.after);
    }
    return records;
}

Outcome check(JobSite& site, bool repair)
{
    ResultGrid grid;
    DuplicateCheck job(site.data(), site.log, grid, site.progress, repair);
    job.setRoute(site.jobRoute());
    job.setBatchSize(3);
    job.run();
    QStringList rows;
    for (int r = 1; r < grid.RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.ColCount(); ++c)
            cells << grid.Cells(c, r);
        rows << cells.join(QLatin1Char('|'));
    }
    const DuplicateCheck::Summary& s = job.summary();
    return {rows, journalRecords(job.journalFile()),
            QStringLiteral("groups %1 rows %2 repairs %3 entries %4 one-pair %5")
                .arg(s.groups).arg(s.priceRows).arg(s.repairs).arg(s.entries).arg(s.onePairGroups)};
}

Outcome registration(JobSite& site)
{
    PriceRegistration job(site.data(), site.log, site.progress);
    job.setToday([] { return kToday; });
    job.setRoute(site.jobRoute());
    job.setBatchSize(3);
    job.run();
    const PriceRegistration::Summary& s = job.summary();
    return {{}, journalRecords(job.journalFile()),
            QStringLiteral("customers %1 codes %2 registered %3 entries %4")
                .arg(s.customers).arg(s.codes).arg(s.registered).arg(s.entries)};
}

const QString kLedora = QStringLiteral("select rno, ocode, code, cost, vat, name, tsize, company, detailsize, "
                                       "visible, additem, additemday from ledora order by rno, ocode, code, cost");

// Each route on its own copy of the same demo site: the check with repair, then the registration,
// then the check again (which finds nothing), each compared step by step.
class RouteEquivalence : public ::testing::TestWithParam<JobSite::Route> {};

TEST_P(RouteEquivalence, DemoSiteGivesTheSameLogGridLedoraAndJournal)
{
    const JobSite::Route engine = JobSite::engineOf(GetParam());
    const JobSite::Route setBased = engine == JobSite::Route::Sqlite ? JobSite::Route::SqliteSetBased
        : engine == JobSite::Route::Odbc                              ? JobSite::Route::OdbcSetBased
                                                                      : JobSite::Route::PostgresSetBased;
    JobSite statements(engine);
    JobSite sets(setBased);
    DemoSiteOptions options;
    options.customers = demoSiteMinimumCustomers() + 6;
    options.deliveries = demoSiteMinimumDeliveries() + 900;
    for (JobSite* site : {&statements, &sets}) {
        fillDemoSite(site->host(), options);
        site->data();
    }
    ASSERT_FALSE(statements.rows(QStringLiteral("select rno from ledora group by rno having count(*) > 1")).isEmpty());

    struct Step {
        const char* name;
        std::function<Outcome(JobSite&)> run;
    };
    const std::vector<Step> steps = {
        {"check --report-only", [](JobSite& s) { return check(s, false); }},
        {"check", [](JobSite& s) { return check(s, true); }},
        {"register", [](JobSite& s) { return registration(s); }},
        {"check again", [](JobSite& s) { return check(s, true); }},
        {"register again", [](JobSite& s) { return registration(s); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const Outcome expected = step.run(statements);
        const Outcome got = step.run(sets);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(sets.logBytes(), statements.logBytes());
        EXPECT_EQ(sets.rows(kLedora), statements.rows(kLedora));
    }
    // The set-based route asks a few statements for many groups and customers.
    EXPECT_LT(sets.statements.size() * 5, statements.statements.size());
}

INSTANTIATE_TEST_SUITE_P(Engines, RouteEquivalence,
                         ::testing::Values(JobSite::Route::Sqlite, JobSite::Route::Odbc, JobSite::Route::Postgres),
                         routeTestName);

class SetBasedRoute : public ::testing::TestWithParam<JobSite::Route> {};

// Two customers, each with one code to register; the second one's code registered by another
// program after the batch read it and before its unit took the lock.
TEST_P(SetBasedRoute, RegistrationMadeMeanwhileIsNotMadeTwice)
{
    JobSite site(GetParam());
    site.exec(QStringLiteral("insert into vesk (ocode, oname, io) values ('107', 'Alpha', 'O'), ('108', 'Beta', 'I')"));
    site.deliveryTable(QStringLiteral("107"));
    site.deliveryTable(QStringLiteral("108"));
    site.exec(QStringLiteral("insert into oh107 (rno, ocode, code, dday, many, onecost, vat) values (1, '107', 'P', 'd', 1, 10, 1)"));
    site.exec(QStringLiteral("insert into oh108 (rno, ocode, code, dday, many, onecost, vat) values (1, '108', 'R', 'd', 1, 40, 4)"));
    site.nextRecordNumber(100);
    bool done = false;
    site.beforeSend = [&](const QString&, TraceKind kind) {
        if (kind == TraceKind::Unit && !done) {
            done = true;
            site.exec(QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values (50, '108', 'R', 1, 1)"));
        }
    };
    const Outcome outcome = registration(site);
    EXPECT_EQ(site.rows(QStringLiteral("select ocode, code, cost from ledora order by ocode, code")),
              QStringList({QStringLiteral("107|P|10"), QStringLiteral("108|R|1")}));
    EXPECT_EQ(site.logBytes(), logged({QStringLiteral(
                                   "107,Alpha<code insert>P,gname->,size->,company->,detailsize->,cost->10,vat->1")}));
    EXPECT_EQ(outcome.summary, QStringLiteral("customers 2 codes 2 registered 1 entries 1"));
}

// A customer without a delivery table: the customers before it are registered, the job stops with
// the statement route's message naming it, and nothing of the batch is logged twice.
TEST_P(SetBasedRoute, MissingDeliveryTableStopsAtItsCustomerWithTheStatementsMessage)
{
    JobSite site(GetParam());
    site.exec(QStringLiteral("insert into vesk (ocode, oname, io) values ('107', 'Alpha', 'O'), ('108', 'Beta', 'I')"));
    site.deliveryTable(QStringLiteral("107"));
    site.exec(QStringLiteral("insert into oh107 (rno, ocode, code, dday, many, onecost, vat) values (1, '107', 'P', 'd', 1, 10, 1)"));
    site.nextRecordNumber(100);
    const QString message = test::messageOf([&] { registration(site); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("거래선 108 (Beta)의 납품 테이블 OH108을 읽을 수 없습니다")))
        << message.toStdString();
    EXPECT_EQ(site.rows(QStringLiteral("select rno, ocode, code from ledora")), QStringList({QStringLiteral("100|107|P")}));
    EXPECT_EQ(site.logBytes().count(kStamp), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, SetBasedRoute,
                         ::testing::Values(JobSite::Route::SqliteSetBased, JobSite::Route::OdbcSetBased,
                                           JobSite::Route::PostgresSetBased),
                         routeTestName);

} // namespace
} // namespace ledora::jobtest
