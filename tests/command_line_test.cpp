/*
 * Starts the program as a child process through runProgram and checks what its command line
 * promises. It covers exit statuses 0, 1, 2 and 4, the help text and how the manual page and
 * README keep up with it, the version against git, undoing journals, and the statement trace with
 * the files it refuses. It also unit-tests rateText and ConsoleProgress directly. The CommandLine
 * fixture gives each test a fresh temporary work root, and writeSettings puts the site field into
 * 0-master/setting.inf there, which check and register fall back on when no --server is given.
 * Order matters inside the tests: demo-site must build the site before a job runs, and undo takes
 * a journal that an earlier job wrote.
 */
#include "app/console_progress.h"
#include "program_run.h"
#include "site_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ledora {
namespace {

using test::Outcome;
using test::runProgram;

// Fixture whose only state is a temporary folder used as the work root; it and everything written
// into it are removed when the test ends, so tests never see each other's sites, journals or logs.
class CommandLine : public ::testing::Test {
protected:
    // Joins a name onto the work root; it neither checks nor creates the file.
    QString path(const QString& name) const { return dir.filePath(name); }

    // Writes bytes as the whole settings file, making 0-master first. An ASSERT in a void helper
    // only returns from the helper, so a failure here is recorded but the calling test runs on.
    void writeSettings(const QByteArray& bytes) const
    {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("0-master")));
        QFile settings(path(QStringLiteral("0-master/setting.inf")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // The QFile closes when it leaves scope, so the bytes are on disk before the helper
        // returns and the child process reads them.
        settings.write(bytes);
    }

    QTemporaryDir dir;
};

// Malformed command lines, each of which must stop before any job with exit 2 and the usage text
// on stderr.
TEST_F(CommandLine, UsageErrorsExitWith2)
{
    // Cases include an unknown command, an option lacking its value (--server, --trace,
    // --work-root at the end), a non-number for --customers, options the command does not take
    // (--report-only for register, --trace and --server for demo-site, --quiet for history), a
    // stray argument, undo without or with two runs, --prune-days 0, an export name with a .txt
    // ending, and --work-root placed before the command.
    const QList<QStringList> cases = {
        {QStringLiteral("frobnicate")},
        {QStringLiteral("check"), QStringLiteral("--bogus")},
        {QStringLiteral("check"), QStringLiteral("extra")},
        {QStringLiteral("register"), QStringLiteral("--server")},
        {QStringLiteral("register"), QStringLiteral("--report-only")},
        {QStringLiteral("demo-site")},
        {QStringLiteral("demo-site"), QStringLiteral("a.db"), QStringLiteral("--customers"), QStringLiteral("many")},
        {QStringLiteral("demo-site"), QStringLiteral("a.db"), QStringLiteral("--trace"), QStringLiteral("t.txt")},
        {QStringLiteral("check"), QStringLiteral("--trace")},
        {QStringLiteral("--verbose")},
        {QStringLiteral("undo")},
        {QStringLiteral("undo"), QStringLiteral("1"), QStringLiteral("2")},
        {QStringLiteral("check"), QStringLiteral("--export"), QStringLiteral("grid.txt")},
        {QStringLiteral("history"), QStringLiteral("--prune-days"), QStringLiteral("0")},
        {QStringLiteral("history"), QStringLiteral("old")},
        {QStringLiteral("history"), QStringLiteral("--quiet")},
        {QStringLiteral("demo-site"), QStringLiteral("a.db"), QStringLiteral("--server"), QStringLiteral("sqlite:b.db")},
        {QStringLiteral("--work-root")},
        {QStringLiteral("--work-root"), QStringLiteral("x"), QStringLiteral("check")},
    };
    for (const QStringList& args : cases) {
        // Each case starts a fresh process with no work root given.
        const Outcome outcome = runProgram(args);
        EXPECT_EQ(outcome.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        // The usage text must come with the error, not only the status, so a scheduled run's log
        // shows what was wrong.
        EXPECT_TRUE(outcome.err.contains(QLatin1String("Usage:"))) << outcome.err.toStdString();
    }
}

// Errors of the job itself, as opposed to its command line, exit 1 and must print something on
// stderr.
TEST_F(CommandLine, JobErrorsExitWith1AndShowTheMessage)
{
    // No settings file in the work root, and a site file that is not there.
    const QList<QStringList> cases = {
        {QStringLiteral("check"), QStringLiteral("--work-root"), dir.path()},
        {QStringLiteral("register"), QStringLiteral("--work-root"), dir.path(), QStringLiteral("--server"),
         QStringLiteral("sqlite:") + path(QStringLiteral("missing.db"))},
    };
    for (const QStringList& args : cases) {
        const Outcome outcome = runProgram(args);
        EXPECT_EQ(outcome.exitCode, 1) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(outcome.err.trimmed().isEmpty());
    }
}

TEST_F(CommandLine, DemoSiteThenBothJobsThroughTheSettingsFile)
{
    // The settings field names site.db, the file demo-site creates in the work root next, so the
    // jobs below need no --server.
    writeSettings("sqlite:site.db/");

    const Outcome site = runProgram({QStringLiteral("demo-site"), path(QStringLiteral("site.db"))});
    ASSERT_EQ(site.exitCode, 0) << site.err.toStdString();

    // The check also exports its grid, and the .xlsx file must exist afterwards.
    const Outcome check = runProgram({QStringLiteral("check"), QStringLiteral("--work-root"), dir.path(),
                                      QStringLiteral("--export"), path(QStringLiteral("grid.xlsx"))});
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    // The summary lines on stdout are matched as text, so renaming a label breaks these tests.
    EXPECT_TRUE(check.out.contains(QLatin1String("repairs written:"))) << check.out.toStdString();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("grid.xlsx"))));

    const Outcome reg = runProgram({QStringLiteral("register"), QStringLiteral("--work-root"), dir.path()});
    EXPECT_EQ(reg.exitCode, 0) << reg.err.toStdString();
    EXPECT_TRUE(reg.out.contains(QLatin1String("codes registered:"))) << reg.out.toStdString();

    // The check's repairs left nothing duplicated for a report-only run.
    const Outcome again = runProgram({QStringLiteral("check"), QStringLiteral("--work-root"), dir.path(),
                                      QStringLiteral("--report-only")});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    // The two spaces after the colon are part of the match: the summary's column alignment is
    // pinned here.
    EXPECT_TRUE(again.out.contains(QLatin1String("repairs written:  0"))) << again.out.toStdString();
}

// On the demo site: check, register, the undo of each gives back ledora as it was, and the undos
// undone give back each run. A row changed after a run is left, and the undo exits with 4.
// The registration killed at points all over its run, then run again to its end, then the killed
// run taken back: whatever the point, the rows the second run registered stay, and the rest of
// ledora is as it was before both.
TEST_F(CommandLine, UndoOfAKilledRunAfterAReRunKeepsTheReRunsRows)
{
    // A larger demo site with a fixed seed, so each copy starts identical and the register run is
    // long enough for kills at 40 to 320 ms to land at different points of it.
    const QString pristine = path(QStringLiteral("pristine.db"));
    ASSERT_EQ(runProgram({QStringLiteral("demo-site"), pristine, QStringLiteral("--customers"), QStringLiteral("100"),
                          QStringLiteral("--deliveries"), QStringLiteral("20000"), QStringLiteral("--seed"),
                          QStringLiteral("3")})
                  .exitCode,
              0);
    // Ordering by all twelve columns makes the row lists comparable as lists; "order by 12" also
    // fails if ledora has fewer than twelve columns.
    const QString select = QStringLiteral("select * from ledora order by 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12");
    const QStringList before = test::rowsOnFile(pristine, select);
    int undone = 0;
    // Eight runs, killed after 40, 80, … 320 ms.
    for (int delay = 40; delay <= 320; delay += 40) {
        SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
        const QString root = path(QStringLiteral("w%1").arg(delay));
        ASSERT_TRUE(QDir().mkpath(root));
        const QString site = root + QStringLiteral("/site.db");
        // Each delay gets its own copy of the site and its own work root, so journals of one run
        // never mix with another's.
        ASSERT_TRUE(QFile::copy(pristine, site));
        const QStringList job = {QStringLiteral("register"), QStringLiteral("--server"), QStringLiteral("sqlite:") + site,
                                 QStringLiteral("--work-root"), root};
        QProcess killed;
        killed.start(QStringLiteral(LEDORA_EXE), job);
        ASSERT_TRUE(killed.waitForStarted());
        QThread::msleep(static_cast<unsigned long>(delay));
        // QProcess::kill sends SIGKILL on Unix, so the program gets no chance to finish a unit or
        // mark its commit.
        killed.kill();
        killed.waitForFinished();
        // Listed before the re-run, so the list holds only the killed run's journal, if it got as
        // far as making one.
        const QStringList journals = QDir(root).entryList({QStringLiteral("*.journal")}, QDir::Files, QDir::Name);
        const QStringList afterKill = test::rowsOnFile(site, select);

        // The same command again, on the same site and root, this time to its end.
        ASSERT_EQ(runProgram(job).exitCode, 0);
        // reRun becomes the rows after the re-run minus the rows after the kill. removeOne drops
        // only one copy per row, so duplicate rows are still counted: the result is what the
        // second run added.
        QStringList reRun = test::rowsOnFile(site, select);
        for (const QString& row : afterKill)
            reRun.removeOne(row);
        // Killed before its first change, or between making its journal and writing the first unit.
        if (journals.isEmpty() || QFileInfo(root + QLatin1Char('/') + journals.first()).size() == 0)
            continue;
        // Undo of the killed run's journal, by its full path.
        const Outcome undo = runProgram({QStringLiteral("undo"), root + QLatin1Char('/') + journals.first(),
                                         QStringLiteral("--server"), QStringLiteral("sqlite:") + site,
                                         QStringLiteral("--work-root"), root});
        // Exit 4 is accepted because records whose rows the re-run changed may be left as
        // conflicts rather than undone.
        EXPECT_TRUE(undo.exitCode == 0 || undo.exitCode == 4) << undo.exitCode << undo.err.toStdString();
        // Sorting both sides makes the comparison independent of row order: ledora must equal the
        // pristine rows plus exactly the re-run's additions.
        QStringList expected = before + reRun;
        expected.sort();
        QStringList now = test::rowsOnFile(site, select);
        now.sort();
        EXPECT_EQ(now, expected) << undo.out.toStdString();
        ++undone;
    }
    // At least one delay must have yielded a journal with content; otherwise the loop skipped
    // every case and proved nothing.
    EXPECT_GT(undone, 0);
}

TEST_F(CommandLine, UndoTakesTheJobsBackOnTheDemoSite)
{
    writeSettings("sqlite:site.db/");
    const QString site = path(QStringLiteral("site.db"));
    ASSERT_EQ(runProgram({QStringLiteral("demo-site"), site}).exitCode, 0);
    // typeof(cost) and typeof(vat) are part of each row, so an undo that put a price back as text
    // instead of a number would differ.
    const auto ledora = [&] {
        return test::rowsOnFile(site, QStringLiteral("select *, typeof(cost), typeof(vat) from ledora "
                                                     "order by 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12"));
    };
    // args is taken by value, so appending --work-root changes only this call's copy; the expected
    // exit status defaults to 0.
    const auto run = [&](QStringList args, int exitCode = 0) {
        const Outcome outcome = runProgram(args << QStringLiteral("--work-root") << dir.path());
        EXPECT_EQ(outcome.exitCode, exitCode) << args.join(QLatin1Char(' ')).toStdString() << "\n"
                                              << outcome.out.toStdString() << outcome.err.toStdString();
        return outcome;
    };
    // Exactly one journal per job is expected in the work root; value(0) yields an empty name when
    // there is none, and the failure is already recorded.
    const auto journal = [&](const char* job) {
        const QStringList names = QDir(dir.path()).entryList({QStringLiteral("*_%1.journal").arg(QLatin1String(job))});
        EXPECT_EQ(names.size(), 1) << job;
        return names.value(0);  // a bare name: looked for in the work root
    };
    // The undo prints the name of the journal it wrote itself after "undo journal:"; that text up
    // to the line's end is what a later undo takes back.
    const auto undoJournalOf = [](const Outcome& outcome) {
        return outcome.out.section(QStringLiteral("undo journal:"), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
    };

    const QStringList demo = ledora();
    run({QStringLiteral("check")});
    const QStringList checked = ledora();
    run({QStringLiteral("register")});
    const QStringList registered = ledora();
    // Both jobs must change ledora, or the undo checks below would pass without undoing anything.
    ASSERT_NE(checked, demo);
    ASSERT_NE(registered, checked);

    // --report-only lists what the undo would delete but leaves ledora as it is and writes no
    // journal of its own: still only the two.
    const Outcome listed = run({QStringLiteral("undo"), journal("register"), QStringLiteral("--report-only")});
    EXPECT_TRUE(listed.out.contains(QStringLiteral("<되돌림 삭제>"))) << listed.out.toStdString();
    EXPECT_EQ(ledora(), registered);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.journal")}).size(), 2);

    // Undone in reverse of the order they ran: register first, which gives back the checked state,
    // then check, which gives back the demo.
    const Outcome registerUndone = run({QStringLiteral("undo"), journal("register")});
    EXPECT_EQ(ledora(), checked);
    const Outcome checkUndone = run({QStringLiteral("undo"), journal("check")});
    EXPECT_EQ(ledora(), demo);
    // Undoing the undos, check's first, replays each run: checked, then registered again.
    run({QStringLiteral("undo"), undoJournalOf(checkUndone)});
    EXPECT_EQ(ledora(), checked);
    run({QStringLiteral("undo"), undoJournalOf(registerUndone)});
    EXPECT_EQ(ledora(), registered);

    // The row with the highest rno. After the undo below, the count shows it is a row that
    // register added.
    const QString last = QStringLiteral("(select max(rno) from ledora)");
    test::runOnFile(site, {QStringLiteral("update ledora set cost = 1 where rno = ") + last});
    // With that row changed after the run, undoing register removes its other rows but leaves this
    // one, reports one conflict and exits 4.
    const Outcome left = run({QStringLiteral("undo"), journal("register")}, 4);
    EXPECT_TRUE(left.out.contains(QLatin1String("conflicts left:   1"))) << left.out.toStdString();
    EXPECT_TRUE(left.err.contains(QStringLiteral("되돌리지 못한 기록이 1건"))) << left.err.toStdString();
    EXPECT_EQ(test::rowsOnFile(site, QStringLiteral("select cost from ledora where rno = ") + last), QStringList{"1"});
    // Checked plus the one row kept because it changed since the run.
    EXPECT_EQ(ledora().size(), checked.size() + 1);
}

TEST_F(CommandLine, HelpShowsEveryOptionWithItsDescription)
{
    using Section = std::pair<QString, QStringList>;  // a command and the options its help lists
    // Each Section pairs a heading with the entries that must appear under it.
    const Section check = {QStringLiteral("check"),
                           {QStringLiteral("--server HOST"), QStringLiteral("--work-root DIR"), QStringLiteral("--report-only"),
                            QStringLiteral("--export FILE.xlsx"), QStringLiteral("--trace FILE"), QStringLiteral("--quiet")}};
    const Section reg = {QStringLiteral("register"),
                         {QStringLiteral("--server HOST"), QStringLiteral("--work-root DIR"), QStringLiteral("--trace FILE"),
                          QStringLiteral("--quiet")}};
    const Section demo = {QStringLiteral("demo-site"),
                          {QStringLiteral("FILE"), QStringLiteral("--server HOST"), QStringLiteral("--customers N"),
                           QStringLiteral("--deliveries N"), QStringLiteral("--seed N"), QStringLiteral("--quiet")}};
    const Section undo = {QStringLiteral("undo"),
                          {QStringLiteral("RUN"), QStringLiteral("--server HOST"), QStringLiteral("--work-root DIR"),
                           QStringLiteral("--report-only"), QStringLiteral("--trace FILE"), QStringLiteral("--quiet")}};
    const Section history = {QStringLiteral("history"),
                             {QStringLiteral("--work-root DIR"), QStringLiteral("--server HOST"),
                              QStringLiteral("--prune-days N")}};
    // What a scheduled run needs to know without the source: every exit status, every variable.
    const Section exits = {QStringLiteral("Exit status"),
                           {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                            QStringLiteral("4")}};
    const Section environment = {QStringLiteral("Environment"),
                                 {QStringLiteral("LEDORA_WORK_ROOT"), QStringLiteral("LEDORA_ORACLE_ODBC_DRIVER"),
                                  QStringLiteral("LEDORA_CONNECT_TIMEOUT_S"), QStringLiteral("LEDORA_LOCK_WAIT_MS"),
                                  QStringLiteral("LEDORA_STATEMENT_TIMEOUT_S")}};
    const Section files = {QStringLiteral("Files (in the work root)"),
                           {QStringLiteral("0-master/setting.inf"), QStringLiteral("yyyymmdd_samecostdel.txt"),
                            QStringLiteral("yyyymmdd-hhmmss_JOB.journal")}};
    // Args to run, and the sections whose help must appear, each exactly once.
    struct Case {
        QStringList args;
        QList<Section> sections;
    };
    // The full help, whether asked with --help or -h, shows every section; a command's help shows
    // only its own, even with other options before -h.
    const Case cases[] = {
        {{QStringLiteral("--help")}, {check, reg, demo, undo, history, files, environment, exits}},
        {{QStringLiteral("-h")}, {check, reg, demo, undo, history, files, environment, exits}},
        {{QStringLiteral("check"), QStringLiteral("--help")}, {check}},
        {{QStringLiteral("register"), QStringLiteral("--work-root"), QStringLiteral("x"), QStringLiteral("-h")}, {reg}},
        {{QStringLiteral("demo-site"), QStringLiteral("--help")}, {demo}},
        {{QStringLiteral("undo"), QStringLiteral("--help")}, {undo}},
        {{QStringLiteral("history"), QStringLiteral("--help")}, {history}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const Outcome outcome = runProgram(c.args);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_TRUE(outcome.err.isEmpty()) << outcome.err.toStdString();
        // A section per command, headed "name:", with a line per option and a description of some words.
        int shown = 0;
        // Sections are paragraphs separated by blank lines; the first line of each must begin with
        // the heading and a colon.
        for (const QString& text : outcome.out.split(QStringLiteral("\n\n"))) {
            const QStringList lines = text.split(QLatin1Char('\n'));
            const auto section = std::find_if(c.sections.begin(), c.sections.end(), [&](const Section& s) {
                return lines.first().startsWith(s.first + QLatin1Char(':'));
            });
            // Paragraphs that are not one of the listed sections, such as the usage lines, are
            // skipped.
            if (section == c.sections.end())
                continue;
            ++shown;
            for (const QString& option : section->second) {
                const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
                    // An entry line is two spaces, the entry, and a space, so "--trace" does not
                    // match "--trace FILE".
                    return l.startsWith(QStringLiteral("  ") + option + QLatin1Char(' '));
                });
                ASSERT_NE(line, lines.end()) << option.toStdString() << " in\n" << text.toStdString();
                // After the indent and the entry, at least three words of description must follow:
                // a bare option name fails.
                EXPECT_GE(line->mid(2 + option.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts).size(), 3)
                    << line->toStdString();
            }
        }
        // Counting matched paragraphs catches a section that is missing from the output.
        EXPECT_EQ(shown, c.sections.size()) << outcome.out.toStdString();
    }

    const Outcome full = runProgram({QStringLiteral("--help")});
    // The full help must also carry the usage lines and the exit status heading.
    for (const char* line : {"Usage:", "ledora_autosave --version", "ledora_autosave COMMAND --help", "Exit status:"})
        EXPECT_TRUE(full.out.contains(QLatin1String(line))) << line;
}

// The manual page and the README name every command, option and variable --help names, and every
// exit status.
TEST_F(CommandLine, ManualPageAndReadmeKeepUpWithTheHelp)
{
    const Outcome help = runProgram({QStringLiteral("--help")});
    ASSERT_EQ(help.exitCode, 0);
    QStringList names;
    // Command lines of the help's usage, "  ledora_autosave NAME ", of which the COMMAND
    // placeholder is skipped.
    static const QRegularExpression command(QStringLiteral("^  ledora_autosave ([a-z][a-z-]*) "));
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]+"));
    static const QRegularExpression variable(QStringLiteral("LEDORA_[A-Z_]+"));
    for (const QString& line : help.out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = command.match(line);
        if (match.hasMatch() && match.captured(1) != QLatin1String("COMMAND"))
            names << QStringLiteral("ledora_autosave ") + match.captured(1);
    }
    // Options and LEDORA_ variables are gathered from anywhere in the help, not only the option
    // lists.
    for (const QRegularExpression* pattern : {&option, &variable})
        for (auto it = pattern->globalMatch(help.out); it.hasNext();)
            names << it.next().captured(0);
    names.removeDuplicates();
    // At least twenty names, so a pattern that stopped matching cannot let the test pass with
    // nothing to check.
    ASSERT_GE(names.size(), 20) << names.join(' ').toStdString();

    const auto read = [](const QString& file) {
        // Both documents are read from one folder above LEDORA_SQL_DIR.
        QFile f(QStringLiteral(LEDORA_SQL_DIR "/../") + file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        // The manual page's roff: "\-" is a dash, font changes and quotes stand between words.
        return QString::fromUtf8(f.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    };
    const QString manual = read(QStringLiteral("packaging/ledora_autosave.1"));
    const QString readme = read(QStringLiteral("README.md"));
    for (const QString& name : names) {
        EXPECT_TRUE(manual.contains(name)) << "manual page lacks " << name.toStdString();
        EXPECT_TRUE(readme.contains(name)) << "README lacks " << name.toStdString();
    }
    // For each status 0 to 4: a ".B n" line after the manual's EXIT STATUS heading, and a table
    // row starting "| n | " in the README.
    for (int status = 0; status <= 4; ++status) {
        EXPECT_TRUE(manual.contains(QStringLiteral(".SH EXIT STATUS")) &&
                    manual.section(QStringLiteral(".SH EXIT STATUS"), 1).contains(QStringLiteral(".B %1\n").arg(status)))
            << status;
        EXPECT_TRUE(readme.contains(QStringLiteral("| %1 | ").arg(status))) << status;
    }
}

// Runs git in LEDORA_SQL_DIR; empty text when git cannot start, crashes or exits non-zero, as
// outside a checkout.
QString gitOutput(const QStringList& args)
{
    QProcess git;
    git.start(QStringLiteral("git"), QStringList{QStringLiteral("-C"), QStringLiteral(LEDORA_SQL_DIR)} + args);
    if (!git.waitForFinished() || git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0)
        return QString();
    return QString::fromUtf8(git.readAllStandardOutput()).trimmed();
}

// The program's version, then the build's: one more commit, a higher version, whatever the hash.
TEST_F(CommandLine, VersionIsTheProgramsThenTheBuilds)
{
    const Outcome outcome = runProgram({QStringLiteral("--version")});
    EXPECT_EQ(outcome.exitCode, 0);
    const QString count = gitOutput({QStringLiteral("rev-list"), QStringLiteral("--count"), QStringLiteral("HEAD")});
    const QString hash = gitOutput({QStringLiteral("rev-parse"), QStringLiteral("--short"), QStringLiteral("HEAD")});
    // Outside a checkout the build is plain 1.4.0; otherwise commit count and short hash are
    // appended. With 57 commits and hash abc1234 the expected line is "ledora_autosave 1.4
    // (1.4.0+git57.abc1234)".
    const QString build = count.isEmpty() ? QStringLiteral("1.4.0") : QStringLiteral("1.4.0+git%1.%2").arg(count, hash);
    EXPECT_EQ(outcome.out, QStringLiteral("ledora_autosave 1.4 (%1)\n").arg(build));
}

// The first line of every run in a trace, which is how the program knows a trace of its own.
[[maybe_unused]] QByteArray traceTitle()  // its tests are the Linux side's only
{
    // Tab-separated column names, the same fields the header pattern in the trace test matches.
    return QByteArrayLiteral("# sent\tms\tquery\toutcome, then the statement, each line indented by a tab");
}

// rateText gives a count per second as text, or nothing when no time passed.
TEST(StatementRate, PerSecondAndNoneWhenNoTimePassed)
{
    using namespace std::chrono;
    struct Case {
        long long count;
        nanoseconds took;
        const char* text;
    };
    // 3 in 400 µs is 3 / 0.0004 = 7500/s; 1234567 in 2 s is 617283.5, shown rounded as 617284; 1
    // in 3 s keeps three decimals, 0.333; 25 in 2 s is 12.5 with no trailing zeros.
    const Case cases[] = {
        {3, nanoseconds(0), ""},  // a run shorter than the clock's step
        {0, milliseconds(5), "0/s"},
        {3, microseconds(400), "7500/s"},
        {1234567, seconds(2), "617284/s"},
        {1, seconds(3), "0.333/s"},
        {25, seconds(2), "12.5/s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rateText(c.count, c.took), QLatin1String(c.text)) << c.count << " in " << c.took.count() << " ns";
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// Without a display Qt would abort; the window command says what runs without one instead.
TEST_F(CommandLine, WindowWithoutADisplayPointsToTheCommands)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these three variables Qt finds no display to use; runProgram with no arguments then
    // starts the window command.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    const Outcome outcome = runProgram({}, environment);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.out.isEmpty()) << outcome.out.toStdString();
    // A single line on stderr and nothing on stdout: a short message instead of Qt's abort.
    EXPECT_EQ(outcome.err.count(QLatin1Char('\n')), 1) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("디스플레이"))) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains(QLatin1String("ledora_autosave check"))) << outcome.err.toStdString();
}
#endif

// Trace records: header line, then the statement's lines, each after a tab.
struct TracedStatement {
    // The header line: send time, milliseconds taken, the query's name, and the outcome.
    QString header;
    // The statement's lines, with their leading tab removed and joined by newlines.
    QString statement;
};

// Lines starting with '#' are run titles and are skipped; any line without a leading tab starts a
// record, and tab lines join the last one. Tab lines before the first header are dropped, and
// SkipEmptyParts also drops blank lines inside a statement.
QList<TracedStatement> readTrace(const QString& file)
{
    QFile trace(file);
    EXPECT_TRUE(trace.open(QIODevice::ReadOnly)) << file.toStdString();
    QList<TracedStatement> records;
    for (const QString& line : QString::fromUtf8(trace.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (!line.startsWith(QLatin1Char('\t'))) {
            records.append({line, QString()});
        } else if (!records.isEmpty()) {
            TracedStatement& record = records.last();
            record.statement += (record.statement.isEmpty() ? QString() : QStringLiteral("\n")) + line.mid(1);
        }
    }
    return records;
}

TEST_F(CommandLine, TraceHoldsEveryStatementWithItsTimeAndDuration)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("0-master")));
    QFile settings(path(QStringLiteral("0-master/setting.inf")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("sqlite:site.db/");
    settings.close();
    ASSERT_EQ(runProgram({QStringLiteral("demo-site"), path(QStringLiteral("site.db"))}).exitCode, 0);
    // A duplicate group whose customer has no delivery table: the check stops on a statement.
    test::makeSite(path(QStringLiteral("broken.db")),
                   {QStringLiteral("insert into ledora (rno, ocode, code) values (7, '1003', 'A'), (7, '1003', 'B')")});

    // Date and time to milliseconds, a tab, the duration with three decimals, a tab, a query, the
    // connection or the journal, a tab, and ok or failed.
    static const QRegularExpression header(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\t\\d+\\.\\d{3}\\t(UniQuery\\d+|UniConnection1|journal)\\t(ok|failed)$"));
    // The statement count the program prints in its summary, which must equal the records traced.
    static const QRegularExpression statementsRun(QStringLiteral("statements run: +(\\d+)"));
    struct Case {
        const char* command;
        QStringList more;
        int exitCode;
        const char* written;  // a statement that must be among those traced
    };
    // Two runs that succeed and must trace a given statement, and a check on a site whose
    // duplicate group has no delivery table, which must fail.
    const Case cases[] = {
        {"check", {}, 0, "update ledora set rno = '"},
        {"register", {}, 0, "insert into LEDORA"},
        {"check", {QStringLiteral("--server"), QStringLiteral("sqlite:broken.db")}, 1, nullptr},  // no table oh1003
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // A file of its own for each run: a trace is added to, never emptied.
        const QString file = path(QStringLiteral("%1-%2-trace.txt").arg(QLatin1String(c.command)).arg(&c - cases));
        const Outcome outcome = runProgram(QStringList{QLatin1String(c.command), QStringLiteral("--work-root"), dir.path(),
                                                       QStringLiteral("--trace"), file} + c.more);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err.toStdString();

        const QList<TracedStatement> records = readTrace(file);
        ASSERT_FALSE(records.isEmpty());
        EXPECT_EQ(records.size(), statementsRun.match(outcome.out).captured(1).toInt()) << outcome.out.toStdString();
        for (const TracedStatement& record : records) {
            EXPECT_TRUE(header.match(record.header).hasMatch()) << record.header.toStdString();
            EXPECT_FALSE(record.statement.isEmpty());
        }
        if (c.written) {
            EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const TracedStatement& r) {
                return r.statement.startsWith(QLatin1String(c.written));
            }));
            // On a successful run no traced statement failed.
            EXPECT_FALSE(std::any_of(records.begin(), records.end(), [](const TracedStatement& r) {
                return r.header.endsWith(QLatin1String("failed"));
            }));
        } else {
            // The statement the job stopped on, then the rollback of its unit.
            ASSERT_GE(records.size(), 2);
            // The failed statement comes second to last, naming the missing table; the rollback
            // comes after it.
            const TracedStatement& stopped = records[records.size() - 2];
            EXPECT_TRUE(stopped.header.endsWith(QLatin1String("\tfailed")));
            EXPECT_TRUE(stopped.statement.contains(QLatin1String("oh1003"))) << stopped.statement.toStdString();
            EXPECT_EQ(records.last().statement, QStringLiteral("ROLLBACK"));
        }
    }

    // A trace file that cannot be made stops the command before it connects.
    const QString nowhere = path(QStringLiteral("no-such-folder/trace.txt"));
    // The trace's folder does not exist, so the file cannot be made.
    const Outcome outcome = runProgram({QStringLiteral("register"), QStringLiteral("--work-root"), dir.path(),
                                        QStringLiteral("--trace"), nowhere});
    EXPECT_EQ(outcome.exitCode, 1);
    // The path in the message uses the platform's separators.
    EXPECT_TRUE(outcome.err.contains(QDir::toNativeSeparators(nowhere))) << outcome.err.toStdString();
    EXPECT_FALSE(outcome.out.contains(QLatin1String("register:"))) << "no job ran";

#ifndef Q_OS_WIN  // a file size limit (prlimit, SIGXFSZ) is the Linux side's
    // One that fails while the job runs is reported when the job is done: a trace of an earlier run,
    // at the largest size the program may write (the site and its logs stay far below it).
    const QString full = path(QStringLiteral("full-trace.txt"));
    // 1 MiB. The file is filled to exactly this size: the title and its newline, then '#' up to
    // one byte short, then a newline.
    constexpr qint64 kLargest = 1 << 20;
    {
        QFile trace(full);
        ASSERT_TRUE(trace.open(QIODevice::WriteOnly));
        QByteArray bytes = traceTitle() + '\n';
        bytes += QByteArray(kLargest - bytes.size() - 1, '#') + '\n';
        trace.write(bytes);
    }
    // Past the limit a write fails (EFBIG) instead of ending the program.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    // prlimit runs the program with a file size limit 64 bytes above the trace's size, so the
    // trace soon fills while the site and logs stay under the limit.
    const Outcome filled = runProgram({QStringLiteral("register"), QStringLiteral("--work-root"), dir.path(),
                                       QStringLiteral("--trace"), full},
                                      QProcessEnvironment::systemEnvironment(),
                                      {QStringLiteral("prlimit"), QStringLiteral("--fsize=%1").arg(kLargest + 64),
                                       QStringLiteral("--")});
    // The test process's own handling of the signal is restored.
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(filled.exitCode, 1);
    EXPECT_TRUE(filled.err.contains(QStringLiteral("문장 추적 파일을 쓰지 못했습니다: ") + QDir::toNativeSeparators(full)))
        << filled.err.toStdString();
    // The system's reason must be in the message, not a generic "Unknown error".
    EXPECT_FALSE(filled.err.contains(QLatin1String("Unknown error"))) << "the system's reason is given";
    // The job itself still ran to its end; only the failed trace made the exit status 1.
    EXPECT_TRUE(filled.out.contains(QLatin1String("register: done"))) << filled.out.toStdString();
#endif
}

#ifndef Q_OS_WIN  // FIFOs, devices and links of the POSIX kind
// --trace makes a new file or adds to a trace of its own. Whatever else the name stands for is refused,
// before the job and left as it was: the site itself, a journal, a FIFO nobody reads (which would
// hold the job), a device, a folder, a link to a device or to nothing.
TEST_F(CommandLine, TraceNeverClobbersWhatItDidNotMake)
{
    writeSettings("sqlite:site.db/");
    const QString site = path(QStringLiteral("site.db"));
    ASSERT_EQ(runProgram({QStringLiteral("demo-site"), site}).exitCode, 0);
    // A file that starts like a journal; the trace must not write into it.
    const QString journal = path(QStringLiteral("20240305-140709_check.journal"));
    {
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"journal\":\"ledora_autosave\",\"version\":1,\"job\":\"check\"}\n");
    }
    const QString fifo = path(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = path(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString toDevice = path(QStringLiteral("zero-link"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), toDevice));
    const QString toNothing = path(QStringLiteral("dangling-link"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("no-such-folder/trace.txt")), toNothing));

    const auto contentOf = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Includes /dev/full, a device that refuses every write.
    for (const QString& file : {site, journal, fifo, folder, toDevice, QStringLiteral("/dev/full"), toNothing}) {
        SCOPED_TRACE(file.toStdString());
        // Only regular files are read for comparison: reading the FIFO would wait for a writer
        // that never comes.
        const QByteArray before = QFileInfo(file).isFile() ? contentOf(file) : QByteArray();
        const Outcome outcome = runProgram({QStringLiteral("check"), QStringLiteral("--report-only"),
                                            QStringLiteral("--work-root"), dir.path(), QStringLiteral("--trace"), file});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(outcome.err.contains(QStringLiteral("문장 추적 파일로 쓸 수 없습니다: ") +
                                         QDir::toNativeSeparators(file)))
            << outcome.err.toStdString();
        EXPECT_FALSE(outcome.out.contains(QLatin1String("check:"))) << "no job ran";
        // A refused file keeps exactly the bytes it had.
        if (QFileInfo(file).isFile()) {
            EXPECT_EQ(contentOf(file), before);
        }
    }
    // The FIFO is still there and has not been replaced by a regular file.
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    // The dangling link was not followed to create the folder it points into.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("no-such-folder"))));

    // A trace of its own is added to; what it held stays.
    const QString trace = path(QStringLiteral("trace.txt"));
    // Two runs on the same file: each adds to it, keeps what it already held, and adds one title
    // line.
    for (int run = 1; run <= 2; ++run) {
        const QByteArray before = contentOf(trace);
        const Outcome outcome = runProgram({QStringLiteral("check"), QStringLiteral("--report-only"),
                                            QStringLiteral("--work-root"), dir.path(), QStringLiteral("--trace"), trace});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        const QByteArray after = contentOf(trace);
        EXPECT_TRUE(after.startsWith(before) && after.size() > before.size()) << "run " << run;
        EXPECT_EQ(after.count(traceTitle() + '\n'), run);
    }
}
#endif

// Rewinds and reads the whole file in 256-byte chunks; chunks of a longer line are simply joined.
// The text is decoded in the local 8-bit encoding and split into lines, dropping empty ones.
QStringList linesOf(std::FILE* file)
{
    std::rewind(file);
    QByteArray bytes;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, file))
        bytes += buffer;
    return QString::fromLocal8Bit(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(ConsoleProgress, PlainLinesAtEveryTenthAndClampedAtTheMaximum)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // The third argument is false here and true in the next test.
    ConsoleProgress progress(QStringLiteral("check"), file, false);
    progress.setMaxValue(1000);
    progress.setProgress(0);
    // 1200 steps against a maximum of 1000, so 200 go past it.
    for (int i = 0; i < 1200; ++i)
        progress.addProgress(1);
    progress.finish();

    const QStringList lines = linesOf(file);
    std::fclose(file);
    // A line at 0%, 10%, … 100%, eleven in all; the steps past the maximum add no line and leave
    // the value at 1000.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines.first(), QStringLiteral("check: 0% (0/1000)"));
    EXPECT_EQ(lines.at(5), QStringLiteral("check: 50% (500/1000)"));
    EXPECT_EQ(lines.last(), QStringLiteral("check: 100% (1000/1000)"));
    EXPECT_EQ(progress.progress(), 1000);
}

TEST(ConsoleProgress, NothingToShowWithoutAMaximum)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // With a maximum of 0 there is no percentage to show: nothing is printed, and the one step
    // added is clamped so progress stays at 0.
    ConsoleProgress progress(QStringLiteral("register"), file, true);
    progress.setMaxValue(0);
    progress.setProgress(0);
    progress.addProgress(1);
    progress.finish();
    EXPECT_TRUE(linesOf(file).isEmpty());
    EXPECT_EQ(progress.progress(), 0);
    std::fclose(file);
}

} // namespace
} // namespace ledora
