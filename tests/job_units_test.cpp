// Repairs and registrations land whole or not at all: a fault anywhere, a second run, a sequence
// that gives bad numbers, prices that are no numbers, two programs at once.

#include "error_message.h"
#include "job_site.h"

#include "core/error.h"
#include "core/stop_request.h"
#include "demo/demo_site.h"
#include "jobs/duplicate_check.h"
#include "jobs/price_registration.h"
#include "journal/change_journal.h"
#include "report/result_grid.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>

namespace ledora::jobtest {
namespace {

enum class Job { Check, Register };

const QString kPrices = QStringLiteral("select rno, ocode, code, cost, vat from ledora order by rowid");

// Two duplicate groups of two pairs each, and one unique row.
void checkSite(JobSite& site)
{
    site.exec(QStringLiteral("insert into vesk (ocode, oname, io) values ('1001', 'Hanil', 'X'), ('1002', 'Daesung', 'X')"));
    site.deliveryTable(QStringLiteral("1001"));
    site.deliveryTable(QStringLiteral("1002"));
    site.exec(QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values "
                             "(7, '1001', 'A', 100, 10), (7, '1002', 'B', 200, 20), "
                             "(8, '1001', 'C', 300, 30), (8, '1002', 'D', 400, 40), (9, '1001', 'E', 1, 1)"));
    site.exec(QStringLiteral("insert into oh1001 (rno, ocode, code, dday, many, onecost, vat) values "
                             "(1, '1001', 'A', 'd1', 1, 150, 15), (2, '1001', 'C', 'd2', 1, 350, 35)"));
    site.exec(QStringLiteral("insert into oh1002 (rno, ocode, code, dday, many, onecost, vat) values "
                             "(1, '1002', 'B', 'd1', 1, 250, 25)"));
    site.nextRecordNumber(100);
}

// Two customers with two codes each to register.
void registerSite(JobSite& site)
{
    site.exec(QStringLiteral("insert into vesk (ocode, oname, io) values ('107', 'Alpha', 'O'), ('108', 'Beta', 'I')"));
    site.deliveryTable(QStringLiteral("107"));
    site.deliveryTable(QStringLiteral("108"));
    site.exec(QStringLiteral("insert into oh107 (rno, ocode, code, dday, many, onecost, vat) values "
                             "(1, '107', 'P', 'd1', 1, 10, 1), (2, '107', 'Q', 'd2', 1, 20, 2)"));
    site.exec(QStringLiteral("insert into oh108 (rno, ocode, code, dday, many, onecost, vat) values "
                             "(1, '108', 'P', 'd1', 1, 30, 3), (2, '108', 'R', 'd2', 1, 40, 4)"));
    site.nextRecordNumber(100);
}

void setUp(Job job, JobSite& site)
{
    job == Job::Check ? checkSite(site) : registerSite(site);
}

// What a run left, also when it failed: the changes its summary counts and its journal.
struct Left {
    int changes = 0;
    QString journal;
};

// Runs the job; true when it ended early on the stop request.
bool run(Job job, JobSite& site, const StopRequest* stop = nullptr, Left* left = nullptr)
{
    if (job == Job::Check) {
        ResultGrid grid;
        DuplicateCheck check(site.data(), site.log, grid, site.progress, true);
        const auto tell = qScopeGuard([&] {
            if (left)
                *left = {check.summary().repairs, check.journalFile()};
        });
        check.setStopRequest(stop);
        check.setRoute(site.jobRoute());
        check.setBatchSize(JobSite::kBatch);
        check.run();
        return check.summary().stopped;
    }
    PriceRegistration registration(site.data(), site.log, site.progress);
    const auto tell = qScopeGuard([&] {
        if (left)
            *left = {registration.summary().registered, registration.journalFile()};
    });
    registration.setToday([] { return QDate(2024, 3, 5); });
    registration.setStopRequest(stop);
    registration.setRoute(site.jobRoute());
    registration.setBatchSize(JobSite::kBatch);
    registration.run();
    return registration.summary().stopped;
}

// The changes the committed units of a journal made, as the summaries count them: the check one
// update per customer-item pair, the registration one per row.
int committedChanges(Job job, const QString& journal)
{
    if (journal.isEmpty() || !QFileInfo::exists(journal))
        return 0;
    QSet<QString> pairs;
    int rows = 0;
    for (const JournalRecord& record : readJournal(journal).records) {
        if (!record.committed)
            continue;
        ++rows;
        pairs.insert(record.after->value(QStringLiteral("ocode")).toString() + QLatin1Char(',')
                     + record.after->value(QStringLiteral("code")).toString());
    }
    return job == Job::Check ? static_cast<int>(pairs.size()) : rows;
}

QString undoneMarker(Job job)
{
    return job == Job::Check ? QStringLiteral("<중복 처리 되돌림>-") : QStringLiteral("<등록 되돌림>");
}

std::string jobName(const ::testing::TestParamInfo<Job>& info)
{
    return info.param == Job::Check ? "check" : "register";
}

class Faults : public ::testing::TestWithParam<Job> {};

// A fault before each text the job sends (statements and the begin and commit of units): ledora
// is as before some unit and as after the one before it, never in between; the log says what was
// undone; and a re-run gives what one uninterrupted run gives.
TEST_P(Faults, AtEveryStatementLeaveWholeUnitsAndAReRunFinishes)
{
    const Job job = GetParam();
    QList<QStringList> wholeStates;  // before each unit, then the end
    int texts = 0;
    QStringList finished;
    {
        JobSite site;
        setUp(job, site);
        site.beforeSend = [&](const QString& text, TraceKind kind) {
            if (kind == TraceKind::Session)
                return;
            ++texts;
            if (kind == TraceKind::Unit && text == QLatin1String("BEGIN IMMEDIATE"))
                wholeStates << site.rows(kPrices);
        };
        run(job, site);
        finished = site.rows(kPrices);
        wholeStates << finished;
    }
    ASSERT_GT(texts, 10);

    for (int fault = 1; fault <= texts; ++fault) {
        SCOPED_TRACE("fault before text " + std::to_string(fault));
        JobSite site;
        setUp(job, site);
        int seen = 0;
        bool insideUnit = false;
        bool committing = false;
        site.beforeSend = [&](const QString& text, TraceKind kind) {
            if (kind == TraceKind::Session)
                return;
            if (++seen > fault)
                return;  // the rollback after the fault
            // A unit opens at its first change: what follows a commit is outside any unit until the next begin.
            if (kind == TraceKind::Unit) {
                insideUnit = text == QLatin1String("BEGIN IMMEDIATE") || text == QLatin1String("COMMIT");
                committing = text == QLatin1String("COMMIT");
            } else if (committing) {
                insideUnit = committing = false;
            }
            if (seen == fault) {
                if (text == QLatin1String("BEGIN IMMEDIATE"))
                    insideUnit = false;  // refused before the unit began
                throw Error(QStringLiteral("주입된 장애"));
            }
        };
        Left left;
        EXPECT_THROW(run(job, site, nullptr, &left), Error);
        // The summary counts what committed, nothing of the unit the fault undid.
        EXPECT_EQ(left.changes, committedChanges(job, left.journal));
        const QStringList after = site.rows(kPrices);
        EXPECT_TRUE(wholeStates.contains(after)) << after.join(QLatin1Char(',')).toStdString();
        const QByteArray log = site.logBytes();
        EXPECT_EQ(log.contains(toAnsi(undoneMarker(job))), insideUnit);
        if (insideUnit) {
            EXPECT_TRUE(log.contains(toAnsi(QStringLiteral("주입된 장애"))));
        }

        site.beforeSend = nullptr;
        run(job, site);
        EXPECT_EQ(site.rows(kPrices), finished);
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, Faults, ::testing::Values(Job::Check, Job::Register), jobName);

class SetBasedFaults : public ::testing::TestWithParam<Job> {};

// The set-based route under a fault before each text it sends: either the job stops, or the batch
// goes over to the statements and the job finishes with the log of a run without fault. Either way
// ledora is as the statement route leaves it between two of its units, and a re-run finishes.
TEST_P(SetBasedFaults, AtEveryStatementLeaveWholeUnitsOrFinish)
{
    const Job job = GetParam();
    QList<QStringList> wholeStates;  // the statement route's, before each unit, then the end
    {
        JobSite site;
        setUp(job, site);
        site.beforeSend = [&](const QString& text, TraceKind kind) {
            if (kind == TraceKind::Unit && text == QLatin1String("BEGIN IMMEDIATE"))
                wholeStates << site.rows(kPrices);
        };
        run(job, site);
        wholeStates << site.rows(kPrices);
    }
    int texts = 0;
    QByteArray cleanLog;
    {
        JobSite site(JobSite::Route::SqliteSetBased);
        setUp(job, site);
        site.beforeSend = [&](const QString&, TraceKind kind) { texts += kind != TraceKind::Session; };
        run(job, site);
        EXPECT_EQ(site.rows(kPrices), wholeStates.last());
        cleanLog = site.logBytes();
    }
    ASSERT_GT(texts, 5);

    for (int fault = 1; fault <= texts; ++fault) {
        SCOPED_TRACE("fault before text " + std::to_string(fault));
        JobSite site(JobSite::Route::SqliteSetBased);
        setUp(job, site);
        int seen = 0;
        site.beforeSend = [&](const QString&, TraceKind kind) {
            if (kind != TraceKind::Session && ++seen == fault)
                throw Error(QStringLiteral("주입된 장애"));
        };
        Left left;
        bool stopped = false;
        try {
            run(job, site, nullptr, &left);
        } catch (const Error& e) {
            stopped = true;
            EXPECT_EQ(e.message(), QStringLiteral("주입된 장애"));
        }
        EXPECT_EQ(left.changes, committedChanges(job, left.journal));
        const QStringList after = site.rows(kPrices);
        EXPECT_TRUE(wholeStates.contains(after)) << after.join(QLatin1Char(',')).toStdString();
        if (!stopped) {
            EXPECT_EQ(after, wholeStates.last());
            EXPECT_EQ(site.logBytes(), cleanLog);
        }
        site.beforeSend = nullptr;
        run(job, site);
        EXPECT_EQ(site.rows(kPrices), wholeStates.last());
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, SetBasedFaults, ::testing::Values(Job::Check, Job::Register), jobName);

class Stops : public ::testing::TestWithParam<Job> {};

// A stop asked for during the first unit ends the run after that unit, committed; the next run
// treats the rest.
TEST_P(Stops, EndTheRunAfterTheCurrentUnit)
{
    const Job job = GetParam();
    QStringList finished;
    {
        JobSite site;
        setUp(job, site);
        run(job, site);
        finished = site.rows(kPrices);
    }
    JobSite site;
    setUp(job, site);
    const QStringList before = site.rows(kPrices);
    StopRequest stop;
    site.beforeSend = [&](const QString& text, TraceKind) {
        if (text == QLatin1String("BEGIN IMMEDIATE"))
            stop.requestStop();
    };
    EXPECT_TRUE(run(job, site, &stop));
    EXPECT_EQ(site.unitStatements, QStringList({QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("COMMIT")}));
    const QStringList stopped = site.rows(kPrices);
    EXPECT_NE(stopped, before);
    EXPECT_NE(stopped, finished);

    site.beforeSend = nullptr;
    EXPECT_FALSE(run(job, site));
    EXPECT_EQ(site.rows(kPrices), finished);
}

INSTANTIATE_TEST_SUITE_P(Jobs, Stops, ::testing::Values(Job::Check, Job::Register), jobName);

// A number shared by the rows of one pair cannot be repaired by renumbering: the second check,
// right after the first, changes nothing.
TEST(SecondCheck, ChangesNothing)
{
    JobSite site;
    checkSite(site);
    // A pair twice in a group beside another pair: the first run leaves its two rows sharing a number.
    site.exec(QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values "
                             "(20, '1001', 'F', 5, 5), (20, '1001', 'F', 5, 5), (20, '1002', 'G', 6, 6)"));
    run(Job::Check, site);
    const QStringList afterFirst = site.rows(kPrices);
    const QByteArray logAfterFirst = site.logBytes();
    site.statements.clear();

    ResultGrid grid;
    DuplicateCheck second(site.data(), site.log, grid, site.progress, true);
    second.run();
    EXPECT_EQ(site.rows(kPrices), afterFirst);
    for (const QString& statement : site.statements) {
        EXPECT_FALSE(statement.startsWith(QLatin1String("update"))) << statement.toStdString();
        EXPECT_FALSE(statement.contains(QLatin1String("nextval"))) << statement.toStdString();
    }
    EXPECT_EQ(second.summary().groups, 1);
    EXPECT_EQ(second.summary().onePairGroups, 1);
    EXPECT_EQ(second.summary().repairs, 0);

    // Reported as any group, with its own closing entry and row.
    const QString number = site.rows(QStringLiteral("select rno from ledora where code = 'F'")).first();
    const QByteArray added = site.logBytes().mid(logAfterFirst.size());
    EXPECT_EQ(added.count(kStamp), 4);  // count and closing entry of each of the two rows
    EXPECT_TRUE(added.contains(toAnsi(QStringLiteral("\rF-<한 거래선 품목의 같은 번호.. 그대로 둠>-%1/2\r").arg(number))));
    EXPECT_FALSE(added.contains(toAnsi(QStringLiteral("위치수정"))));
    EXPECT_EQ(grid.Cells(0, 2), QStringLiteral("F-한 거래선 품목의 행들이라 번호 그대로 둠 : %1/2").arg(number));
}

struct DrawCase {
    const char* name;
    const char* sequence;  // how LEDORA_rno stands before the draw, which adds 1
    const char* message;   // a piece of the message
    bool sent = false;     // the change went out before the fault showed (then it was rolled back)
};

class BadDraws : public ::testing::TestWithParam<std::tuple<Job, DrawCase>> {};

// A failed or used number stops the job; nothing of the unit is kept.
TEST_P(BadDraws, StopTheJobAndWriteNothing)
{
    const auto& [job, c] = GetParam();
    JobSite site;
    setUp(job, site);
    for (const QString& statement : QString::fromLatin1(c.sequence).split(QLatin1Char(';')))
        site.exec(statement);
    const QStringList before = site.rows(kPrices);
    const QString message = test::messageOf([&] { run(job, site); });
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
    EXPECT_EQ(site.rows(kPrices), before);
    const auto changes = std::count_if(site.statements.begin(), site.statements.end(), [](const QString& statement) {
        return statement.startsWith(QLatin1String("update")) || statement.startsWith(QLatin1String("insert"));
    });
    EXPECT_EQ(changes, c.sent ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Draws, BadDraws,
    ::testing::Combine(
        ::testing::Values(Job::Check, Job::Register),
        ::testing::Values(DrawCase{"Null",
                                   "drop table LEDORA_rno;create table LEDORA_rno (value INTEGER);"
                                   "insert into LEDORA_rno values (NULL)",
                                   "값이 없습니다 (NULL)"},
                          DrawCase{"Zero", "update LEDORA_rno set value = -1", "0은 레코드 번호로 쓸 수 없습니다"},
                          DrawCase{"Negative", "update LEDORA_rno set value = -6", "-5은 레코드 번호로 쓸 수 없습니다"},
                          DrawCase{"TooLarge", "update LEDORA_rno set value = 2147483647",
                                   "'2147483648'은 32비트 정수가 아닙니다"},
                          DrawCase{"InUse", "update LEDORA_rno set value = 6; insert into ledora (rno, ocode, code) "
                                            "values (7, 'X', 'Y')",
                                   "번호 7은 ledora에서 이미 쓰고 있습니다", true})),
    [](const auto& test) {
        return jobName({std::get<0>(test.param), test.index}) + "_" + std::get<1>(test.param).name;
    });

struct PriceCase {
    const char* name;
    const char* onecost;  // SQL literal
    const char* vat;
    const char* shown;    // the value as the message shows it
};

class NoPrices : public ::testing::TestWithParam<std::tuple<Job, PriceCase>> {};

// A delivered price that is no finite number never reaches ledora.
TEST_P(NoPrices, StopTheJobNamingTableItemAndDelivery)
{
    const auto& [job, c] = GetParam();
    JobSite site;
    setUp(job, site);
    const QString table = job == Job::Check ? QStringLiteral("oh1001") : QStringLiteral("oh107");
    const QString code = job == Job::Check ? QStringLiteral("A") : QStringLiteral("P");
    site.exec(QStringLiteral("update %1 set onecost = %2, vat = %3 where code = '%4'")
                  .arg(table, QString::fromUtf8(c.onecost), QString::fromUtf8(c.vat), code));
    const QStringList before = site.rows(kPrices);
    const QString message = test::messageOf([&] { run(job, site); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("납품 테이블 %1의 품목 %2 (납품 rno 1): ").arg(table, code)))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("'%1'").arg(QString::fromUtf8(c.shown)))) << message.toStdString();
    EXPECT_EQ(site.rows(kPrices), before);
}

INSTANTIATE_TEST_SUITE_P(
    Prices, NoPrices,
    ::testing::Combine(::testing::Values(Job::Check, Job::Register),
                       ::testing::Values(PriceCase{"InfiniteCost", "9e999", "1", "INF"},
                                         PriceCase{"InfiniteVat", "1", "-9e999", "-INF"},
                                         PriceCase{"NaNText", "'NaN'", "1", "NaN"},
                                         PriceCase{"Text", "'12,5원'", "1", "12,5원"})),
    [](const auto& test) {
        return jobName({std::get<0>(test.param), test.index}) + "_" + std::get<1>(test.param).name;
    });

// Two programs on one site at once, as two operators would run them.
TEST(TwoPrograms, NeverAddAPairTwiceNorShareANumberBetweenPairs)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("site.db"));
    createDemoSite(file, DemoSiteOptions{60, 6000, 7});
    // Rows per pair, and the numbers that more than one pair holds (NULL is no number to repair).
    const auto pairRows = [&] {
        QStringList rows;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        q.exec(QStringLiteral("select ocode || '|' || code || '|' || count(*) from ledora group by ocode, code"));
        while (q.next())
            rows << q.value(0).toString();
        q.exec(QStringLiteral("select rno from ledora where rno is not null group by rno "
                              "having count(distinct ocode || '|' || code) > 1"));
        while (q.next())
            rows << QStringLiteral("shared:") + q.value(0).toString();
        return rows;
    };
    const auto both = [&](const QString& command) {
        QProcess first, second;
        const QStringList args = {command, QStringLiteral("--work-root"), dir.path(), QStringLiteral("--server"),
                                  QStringLiteral("sqlite:") + file};
        first.start(QStringLiteral(LEDORA_EXE), args);
        second.start(QStringLiteral(LEDORA_EXE), args);
        for (QProcess* p : {&first, &second}) {
            EXPECT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        }
    };
    const QStringList before = pairRows();
    both(QStringLiteral("register"));
    both(QStringLiteral("check"));
    const QStringList after = pairRows();
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));

    // Pairs that had rows keep their count; every added pair has one row; no number spans two pairs.
    QSet<QString> known;
    for (const QString& row : before)
        known.insert(row.section(QLatin1Char('|'), 0, 1));
    int added = 0;
    for (const QString& row : after) {
        EXPECT_FALSE(row.startsWith(QLatin1String("shared:"))) << row.toStdString();
        if (known.contains(row.section(QLatin1Char('|'), 0, 1))) {
            EXPECT_TRUE(before.contains(row)) << row.toStdString();
        } else {
            EXPECT_TRUE(row.endsWith(QLatin1String("|1"))) << row.toStdString();
            ++added;
        }
    }
    EXPECT_GT(added, 0);
}

} // namespace
} // namespace ledora::jobtest
