// Taking a run back from its journal: ledora as it was before, the undo itself undone, rows changed
// since the run left alone, a journal cut while it was written, a unit that never committed.

#include "job_site.h"

#include "core/error.h"
#include "jobs/duplicate_check.h"
#include "jobs/price_registration.h"
#include "jobs/undo_run.h"
#include "journal/change_journal.h"
#include "report/result_grid.h"

#include <QDir>

namespace ledora::jobtest {
namespace {

enum class Job { Check, Register };

// Every column of every row, sorted: the order of rows aside. On SQLite also the kind each value is
// stored as (PostgreSQL's columns have one kind).
QStringList ledoraOf(JobSite& site, JobSite::Route route = JobSite::Route::Sqlite)
{
    QStringList rows = site.rows(
        QStringLiteral("select rno, ocode, code, cost, vat, name, Tsize, company, detailsize, visible, ADDITEM, ADDITEMDAY")
        + (route == JobSite::Route::Sqlite ? QStringLiteral(", typeof(rno), typeof(cost), typeof(vat)") : QString())
        + QStringLiteral(" from ledora"));
    rows.sort();
    return rows;
}

// Duplicate groups with a pair that also has a row outside its group (the repair changes both), two
// rows equal in every column, NULLs, Korean text, quotes and prices that are no short decimals.
void checkSite(JobSite& site)
{
    site.exec(QStringLiteral("insert into vesk (ocode, oname, io) values ('1001', '한일', 'X'), ('1002', 'O''Neil 상사', 'X')"));
    site.deliveryTable(QStringLiteral("1001"));
    site.deliveryTable(QStringLiteral("1002"));
    site.exec(QStringLiteral(
        "insert into ledora values "
        "(7, '1001', 'A', 100, 10, '1/2'' 니플', '15A', '우진밸브', 'PT 1/2''', 'T', '0', '20240101'), "
        "(7, '1002', 'B', 200, 20, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
        "(30, '1001', 'A', 100, 10, '1/2'' 니플', '15A', '우진밸브', 'PT 1/2''', 'T', '0', '20240101'), "
        "(8, '1001', 'C', 300, 30, '볼트', 'M8', '', NULL, 'T', '0', '20240101'), "
        "(8, '1001', 'C', 300, 30, '볼트', 'M8', '', NULL, 'T', '0', '20240101'), "
        "(8, '1002', 'D', 0.30000000000000004, 1e-7, '너트', NULL, NULL, NULL, 'T', '0', '20240101'), "
        "(9, '1002', 'E', NULL, NULL, 'CR\r\nLF', NULL, NULL, NULL, NULL, NULL, NULL), "
        "(9, '1001', 'F', 5, 0.5, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
        "(10, '1001', 'Z', 1, 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"));
    site.exec(QStringLiteral("insert into oh1001 (rno, ocode, code, dday, many, onecost, vat) values "
                             "(1, '1001', 'A', 'd1', 1, 150, 15), (2, '1001', 'C', 'd2', 1, 863.6, 86.36)"));
    site.exec(QStringLiteral("insert into oh1002 (rno, ocode, code, dday, many, onecost, vat) values "
                             "(1, '1002', 'B', 'd1', 1, 250.5, 25.05)"));
    site.nextRecordNumber(100);
}

// Two customers, two codes each to register: two units.
void registerSite(JobSite& site)
{
    site.exec(QStringLiteral("insert into vesk (ocode, oname, io) values ('107', 'Alpha', 'O'), ('108', '베타', 'I')"));
    site.exec(QStringLiteral("insert into total (code, s, name, tsize, company, detailsize) values "
                             "('P', 'G', '1/2'' 니플', '15A', '우진밸브', 'PT 1/2''')"));
    site.deliveryTable(QStringLiteral("107"));
    site.deliveryTable(QStringLiteral("108"));
    site.exec(QStringLiteral("insert into oh107 (rno, ocode, code, dday, many, onecost, vat) values "
                             "(1, '107', 'P', 'd1', 1, 10, 1), (2, '107', 'Q', 'd2', 1, 863.6, 86.36)"));
    site.exec(QStringLiteral("insert into oh108 (rno, ocode, code, dday, many, onecost, vat) values "
                             "(1, '108', 'P', 'd1', 1, 30, 3), (2, '108', 'R', 'd2', 1, 40, 4)"));
    site.exec(QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values (5, '107', 'S', 1, 1)"));
    site.nextRecordNumber(100);
}

void setUp(Job job, JobSite& site)
{
    job == Job::Check ? checkSite(site) : registerSite(site);
}

// Runs the job and gives its journal.
QString run(Job job, JobSite& site)
{
    if (job == Job::Check) {
        ResultGrid grid;
        DuplicateCheck check(site.data(), site.log, grid, site.progress, true);
        check.run();
        return check.journalFile();
    }
    PriceRegistration registration(site.data(), site.log, site.progress);
    registration.setToday([] { return QDate(2024, 3, 5); });
    registration.run();
    return registration.journalFile();
}

UndoRun::Summary undo(JobSite& site, const QString& journal, bool apply = true, QString* undoJournal = nullptr,
                      QStringList* listing = nullptr)
{
    UndoRun job(site.data(), site.log, site.progress, journal, apply);
    job.run();
    if (undoJournal)
        *undoJournal = job.journalFile();
    if (listing)
        *listing = job.listing();
    return job.summary();
}

int entries(JobSite& site, const char* marker)
{
    return static_cast<int>(site.logBytes().count(toAnsi(QString::fromUtf8(marker))));
}

const char* jobName(Job job)
{
    return job == Job::Check ? "check" : "register";
}

class RunThenUndo : public ::testing::TestWithParam<std::tuple<Job, JobSite::Route>> {};

// Empty texts, numbers that are no short decimals and rows equal in every column come back on each
// engine, with its own way of naming one row.
TEST_P(RunThenUndo, GivesBackEveryRowAndTheUndoOfTheUndoGivesTheRun)
{
    const auto [job, route] = GetParam();
    JobSite site(route);
    setUp(job, site);
    const auto ledora = [&site, route = route] { return ledoraOf(site, route); };
    const QStringList before = ledora();
    const QString journal = run(job, site);
    ASSERT_FALSE(journal.isEmpty());
    const QStringList after = ledora();
    ASSERT_NE(after, before);

    // The listing reads only: it changes, locks, logs and journals nothing, and says what the undo does.
    const QByteArray log = site.logBytes();
    const int journals = static_cast<int>(QDir(site.workRoot()).entryList({QStringLiteral("*.journal")}).size());
    site.statements.clear();
    site.unitStatements.clear();
    QStringList listing;
    const UndoRun::Summary would = undo(site, journal, false, nullptr, &listing);
    EXPECT_EQ(ledora(), after);
    EXPECT_EQ(site.logBytes(), log);
    EXPECT_EQ(QDir(site.workRoot()).entryList({QStringLiteral("*.journal")}).size(), journals);
    EXPECT_TRUE(site.unitStatements.isEmpty());
    EXPECT_EQ(site.statements.filter(QStringLiteral("select count(*)")).size(), site.statements.size());
    EXPECT_EQ(would.left(), 0);

    site.statements.clear();
    QString undoJournal;
    QStringList doneListing;
    const UndoRun::Summary done = undo(site, journal, true, &undoJournal, &doneListing);
    EXPECT_EQ(ledora(), before);
    EXPECT_EQ(done.left(), 0);
    EXPECT_EQ(listing, doneListing);
    EXPECT_EQ(done.restored + done.deleted, done.records);
    EXPECT_EQ(job == Job::Check ? done.restored : done.deleted, job == Job::Check ? 10 : 4);
    EXPECT_EQ(entries(site, "<되돌림 복원>") + entries(site, "<되돌림 삭제>"), done.records);
    EXPECT_EQ(entries(site, "<되돌리기 시작>"), 1);
    // Traced as the jobs' statements, each change after the count that proves its row is there.
    ASSERT_EQ(site.statements.size(), 2 * done.records);
    const QString row = route == JobSite::Route::Postgres ? QStringLiteral("ctid") : QStringLiteral("rowid");
    for (const QString& statement : site.statements)
        EXPECT_TRUE(statement.startsWith(QLatin1String("select count(*) as cnt from ledora\nwhere rno = '")) ||
                    statement.startsWith(QLatin1String("update ledora set rno = '")) ||
                    statement.startsWith(QStringLiteral("delete from ledora\nwhere %1 = (select %1 from ledora where rno = '")
                                             .arg(row)))
            << statement.toStdString();

    const UndoRun::Summary redone = undo(site, undoJournal);
    EXPECT_EQ(ledora(), after);
    EXPECT_EQ(redone.left(), 0);
    EXPECT_EQ(redone.restored + redone.reinserted, done.records);
}

INSTANTIATE_TEST_SUITE_P(Jobs, RunThenUndo,
                         ::testing::Combine(::testing::Values(Job::Check, Job::Register),
                                            ::testing::Values(JobSite::Route::Sqlite, JobSite::Route::Postgres)),
                         [](const auto& test) {
                             return std::string(jobName(std::get<0>(test.param))) + "_"
                                 + routeName(std::get<1>(test.param));
                         });

// The check's statements for one changed row: every column compared, NULL as NULL, quotes doubled,
// numbers exactly as stored, one row of two equal ones.
TEST(Undo, StatementsCompareEveryColumnAndTouchOneRow)
{
    JobSite site;
    checkSite(site);
    const QString journal = run(Job::Check, site);
    site.statements.clear();
    undo(site, journal);
    const QString d = QStringLiteral("rno = '104' and ocode = '1002' and code = 'D' and cost = '0.30000000000000004' "
                                     "and vat = '1E-7' and name = '너트' and tsize is null and company is null "
                                     "and detailsize is null and visible = 'T' and additem = '0' and additemday = '20240101'");
    EXPECT_TRUE(site.statements.contains(QStringLiteral("select count(*) as cnt from ledora\nwhere ") + d));
    EXPECT_TRUE(site.statements.contains(QStringLiteral("update ledora set rno = '8'\nwhere rowid = (select rowid from "
                                                        "ledora where ") + d + QStringLiteral(" limit 1)")));
    EXPECT_TRUE(site.statements.contains(QStringLiteral(
        "update ledora set rno = '7',cost = '100',vat = '10'\nwhere rowid = (select rowid from ledora where rno = '100' and ocode = '1001' "
        "and code = 'A' and cost = '150' and vat = '15' and name = '1/2'' 니플' and tsize = '15A' and company = '우진밸브' "
        "and detailsize = 'PT 1/2''' and visible = 'T' and additem = '0' and additemday = '20240101' limit 1)")))
        << site.statements.join(QLatin1Char('\n')).toStdString();
}

// A row changed after the run keeps its change; the others go back; the log says which was left.
TEST(Undo, RowChangedSinceTheRunIsReportedAndLeft)
{
    JobSite site;
    checkSite(site);
    const QStringList before = ledoraOf(site);
    const QString journal = run(Job::Check, site);
    site.exec(QStringLiteral("update ledora set cost = 999 where code = 'B'"));
    const QStringList changed = site.rows(QStringLiteral("select * from ledora where code = 'B'"));

    QStringList listing;
    const UndoRun::Summary done = undo(site, journal, true, nullptr, &listing);
    EXPECT_EQ(done.conflicts, 1);
    EXPECT_EQ(done.left(), 1);
    EXPECT_EQ(done.restored, done.records - 1);
    EXPECT_EQ(site.rows(QStringLiteral("select * from ledora where code = 'B'")), changed);
    QStringList others = ledoraOf(site);
    others.removeIf([](const QString& row) { return row.section(QLatin1Char('|'), 2, 2) == QLatin1String("B"); });
    QStringList othersBefore = before;
    othersBefore.removeIf([](const QString& row) { return row.section(QLatin1Char('|'), 2, 2) == QLatin1String("B"); });
    EXPECT_EQ(others, othersBefore);
    EXPECT_EQ(entries(site, "1002,B<되돌림 충돌.. 그대로 둠>"), 1);
    EXPECT_EQ(listing.filter(QStringLiteral("충돌")).size(), 1);

    // Undone once, the second undo finds every unit taken back already and changes nothing.
    const QStringList undone = ledoraOf(site);
    const UndoRun::Summary again = undo(site, journal);
    EXPECT_EQ(again.alreadyUndone, again.records);
    EXPECT_EQ(again.conflicts, 0);
    EXPECT_EQ(ledoraOf(site), undone);
}

// A crash while a record was written (so before the unit's commit mark): the complete records are
// taken back, as the rows are all the unit left and no later run touched them; the cut one is
// reported, its row stays.
TEST(Undo, JournalCutInARecordTakesBackTheCompleteOnesAndReportsTheCutOne)
{
    JobSite site;
    registerSite(site);
    const QStringList before = ledoraOf(site);
    const QString journal = run(Job::Register, site);
    QFile file(journal);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    const qsizetype markLine = bytes.lastIndexOf('\n', bytes.size() - 2) + 1;
    ASSERT_TRUE(bytes.mid(markLine).contains("\"committed\"")) << bytes.mid(markLine).toStdString();
    const qsizetype lastLine = bytes.lastIndexOf('\n', markLine - 2) + 1;
    ASSERT_TRUE(file.resize(lastLine + (markLine - lastLine) / 2));
    file.close();
    const QString cutRow = site.rows(QStringLiteral("select * from ledora where rno = 103")).value(0);
    ASSERT_FALSE(cutRow.isEmpty());

    QStringList listing;
    const UndoRun::Summary done = undo(site, journal, true, nullptr, &listing);
    EXPECT_EQ(done.records, 3);
    EXPECT_EQ(done.deleted, 3);
    EXPECT_EQ(done.unreadable, 1);
    EXPECT_EQ(done.left(), 1);
    QStringList expected = before;
    expected << site.rows(QStringLiteral("select rno, ocode, code, cost, vat, name, Tsize, company, detailsize, visible, "
                                         "ADDITEM, ADDITEMDAY, typeof(rno), typeof(cost), typeof(vat) from ledora "
                                         "where rno = 103"));
    expected.sort();
    EXPECT_EQ(ledoraOf(site), expected);
    ASSERT_FALSE(listing.isEmpty());
    EXPECT_TRUE(listing.first().startsWith(QStringLiteral("<되돌림 기록 손상>") + QFileInfo(journal).fileName()
                                           + QStringLiteral(" 6번째 줄을 읽을 수 없어 되돌리지 않음: 기록 중에 끊긴 줄")))
        << listing.first().toStdString();
}

// A unit whose commit failed after its records were written is marked: its rows are not there, and
// that is no conflict. A marked unit that committed after all (the error came after the server's
// commit) is taken back like any other.
TEST(Undo, UnitMarkedAsRolledBackIsNoConflict)
{
    JobSite site;
    registerSite(site);
    int commits = 0;
    site.beforeSend = [&](const QString& text, TraceKind kind) {
        if (kind == TraceKind::Unit && text == QLatin1String("COMMIT") && ++commits == 2)
            throw Error(QStringLiteral("주입된 장애"));
    };
    const QStringList before = ledoraOf(site);
    QString journal;
    {
        PriceRegistration registration(site.data(), site.log, site.progress);
        EXPECT_THROW(registration.run(), Error);
        journal = registration.journalFile();
    }
    site.beforeSend = nullptr;
    ASSERT_NE(ledoraOf(site), before);

    const UndoRun::Summary done = undo(site, journal);
    EXPECT_EQ(done.rolledBack, 2);
    EXPECT_EQ(done.deleted, 2);
    EXPECT_EQ(done.left(), 0);
    EXPECT_EQ(ledoraOf(site), before);

    // Both units committed, the first one marked all the same.
    JobSite again;
    registerSite(again);
    const QStringList beforeAgain = ledoraOf(again);
    const QString both = run(Job::Register, again);
    QFile file(both);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("{\"unit\":1,\"op\":\"rolledBack\"}\n");
    file.close();
    const UndoRun::Summary inDoubt = undo(again, both);
    EXPECT_EQ(inDoubt.deleted, 4);
    EXPECT_EQ(inDoubt.rolledBack, 0);
    EXPECT_EQ(inDoubt.left(), 0);
    EXPECT_EQ(ledoraOf(again), beforeAgain);
}

// What a kill between a unit's journal records and its COMMIT leaves: the records, no mark.
void dropMarksOfUnit(const QString& journal, int unit)
{
    QFile file(journal);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    const QByteArray prefix = QStringLiteral("{\"unit\":%1,\"op\":\"").arg(unit).toUtf8();
    lines.removeIf([&](const QByteArray& line) {
        return line.startsWith(prefix + "committed") || line.startsWith(prefix + "rolledBack");
    });
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join('\n'));
}

// The program died after writing a unit's records and before its commit; the re-run registered the
// same rows under the same numbers (the draw rolled back with the unit). Undoing the stopped run
// takes back its committed unit and leaves the unit in doubt, which the re-run touched: the
// re-run's rows stay.
TEST(Undo, AfterAStopBeforeCommitAndAReRunTheReRunsRowsStay)
{
    JobSite site;
    registerSite(site);
    const QStringList before = ledoraOf(site);
    int commits = 0;
    site.beforeSend = [&](const QString& text, TraceKind kind) {
        if (kind == TraceKind::Unit && text == QLatin1String("COMMIT") && ++commits == 2)
            throw Error(QStringLiteral("주입된 장애"));
    };
    QString stopped;
    {
        PriceRegistration registration(site.data(), site.log, site.progress);
        registration.setToday([] { return QDate(2024, 3, 5); });
        EXPECT_THROW(registration.run(), Error);
        stopped = registration.journalFile();
        EXPECT_EQ(registration.summary().registered, 2);  // the committed unit only
    }
    site.beforeSend = nullptr;
    dropMarksOfUnit(stopped, 2);
    const QStringList afterFirst = ledoraOf(site);
    const QString rerun = run(Job::Register, site);
    const QStringList complete = ledoraOf(site);
    ASSERT_NE(rerun, stopped);
    ASSERT_EQ(readJournal(rerun).records.size(), 2u);
    EXPECT_TRUE(readJournal(rerun).records[0].after == readJournal(stopped).records[2].after);

    const UndoRun::Summary done = undo(site, stopped);
    EXPECT_EQ(done.deleted, 2);
    EXPECT_EQ(done.unconfirmed, 2);
    EXPECT_EQ(done.left(), 2);
    EXPECT_EQ(entries(site, "<되돌림 보류.. 그대로 둠>"), 2);
    QStringList expected = before;
    for (const QString& row : complete)
        if (!afterFirst.contains(row))
            expected << row;
    expected.sort();
    EXPECT_EQ(ledoraOf(site), expected);

    // The re-run itself goes back whole.
    const UndoRun::Summary second = undo(site, rerun);
    EXPECT_EQ(second.deleted, 2);
    EXPECT_EQ(second.left(), 0);
    EXPECT_EQ(ledoraOf(site), before);
}

class OtherSite : public ::testing::TestWithParam<JobSite::Route> {};

// A journal is taken back only on the site its run changed: another database with the same rows (a
// copy of the site under another name, another database on the same server) is refused, naming both
// servers, and stays as it is.
TEST_P(OtherSite, IsRefused)
{
    JobSite site(GetParam());
    registerSite(site);
    const QString journal = run(Job::Register, site);
    JobSite other(GetParam());
    registerSite(other);
    const QStringList before = ledoraOf(other, GetParam());
    try {
        undo(other, journal);
        ADD_FAILURE() << "undone on another site";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("다른 데이터베이스의 작업입니다"))) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(site.host())) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(other.host())) << error.message().toStdString();
    }
    EXPECT_EQ(ledoraOf(other, GetParam()), before);
    EXPECT_EQ(undo(site, journal).deleted, 4);
}

INSTANTIATE_TEST_SUITE_P(Routes, OtherSite, ::testing::Values(JobSite::Route::Sqlite, JobSite::Route::Postgres),
                         [](const auto& test) { return routeName(test.param); });

// Journals made by hand: a record that names only some of the columns, or a column ledora lacks,
// is reported and never applied; a header whose columns are not ledora's stops the undo before it
// changes anything.
TEST(Undo, CraftedRecordsAreReportedNeverApplied)
{
    const struct {
        const char* name;
        QByteArray line;
        bool refused;
    } cases[] = {
        {"some columns", "{\"unit\":9,\"op\":\"insert\",\"after\":{\"ocode\":\"107\"}}\n", false},
        {"pseudo column", "{\"unit\":9,\"op\":\"insert\",\"after\":{\"rowid\":1,\"rno\":5,\"ocode\":\"107\",\"code\":\"S\","
                          "\"cost\":1,\"vat\":1,\"name\":null,\"tsize\":null,\"company\":null,\"detailsize\":null,"
                          "\"visible\":null,\"additem\":null,\"additemday\":null}}\n", false},
        {"header columns", QByteArray(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobSite site;
        registerSite(site);
        const QStringList before = ledoraOf(site);
        const QString journal = run(Job::Register, site);
        const QStringList after = ledoraOf(site);
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        if (c.refused)
            bytes.replace("\"columns\":[\"rno\"", "\"columns\":[\"rowid\",\"rno\"");
        else
            bytes += c.line + "{\"unit\":9,\"op\":\"committed\"}\n";
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        if (c.refused) {
            EXPECT_THROW(undo(site, journal), Error);
            EXPECT_EQ(ledoraOf(site), after);
            continue;
        }
        const UndoRun::Summary done = undo(site, journal);
        EXPECT_EQ(done.unreadable, 1);
        EXPECT_EQ(done.deleted, 4);
        EXPECT_EQ(ledoraOf(site), before);  // the row of 107,S is still there
    }
}

// Summaries count what committed: a unit rolled back adds nothing to them.
TEST(Undo, SummaryCountsOnlyCommittedUnits)
{
    JobSite site;
    registerSite(site);
    const QString journal = run(Job::Register, site);
    int commits = 0;
    site.beforeSend = [&](const QString& text, TraceKind kind) {
        if (kind == TraceKind::Unit && text == QLatin1String("COMMIT") && ++commits == 2)
            throw Error(QStringLiteral("주입된 장애"));
    };
    UndoRun job(site.data(), site.log, site.progress, journal, true);
    EXPECT_THROW(job.run(), Error);
    EXPECT_EQ(job.summary().deleted, 2);
}

} // namespace
} // namespace ledora::jobtest
