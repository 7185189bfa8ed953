#include "app/command_line.h"
#include "core/work_root.h"
#include "program_run.h"
#include "site_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <signal.h>

namespace ledora {
namespace {

using test::Outcome;
using test::runProgram;

// A work root whose settings name a demo site, as a scheduled run finds it.
class Unattended : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("0-master")));
        QFile settings(path(QStringLiteral("0-master/setting.inf")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("sqlite:site.db/");
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    void makeDemoSite(const QStringList& options = {}) const
    {
        const Outcome made
            = runProgram(QStringList{QStringLiteral("demo-site"), path(QStringLiteral("site.db"))} + options);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }
    Outcome run(QStringList args) const { return runProgram(args << QStringLiteral("--work-root") << dir.path()); }
    QStringList ledora() const
    {
        return test::rowsOnFile(path(QStringLiteral("site.db")),
                                QStringLiteral("select * from ledora order by 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12"));
    }
    QStringList journals() const { return QDir(dir.path()).entryList({QStringLiteral("*.journal")}, QDir::Files); }

    QTemporaryDir dir;
};

// With --quiet a run that succeeds prints nothing at all; one that does not still prints its summary,
// and its reason on stderr.
TEST_F(Unattended, QuietRunsAreSilentOnlyWhenTheySucceed)
{
    makeDemoSite();
    for (const char* job : {"check", "register"}) {
        const Outcome outcome = run({QLatin1String(job), QStringLiteral("--quiet")});
        EXPECT_EQ(outcome.exitCode, 0) << job << outcome.err.toStdString();
        EXPECT_TRUE(outcome.out.isEmpty()) << job << outcome.out.toStdString();
        EXPECT_TRUE(outcome.err.isEmpty()) << job << outcome.err.toStdString();
    }
    ASSERT_EQ(journals().size(), 2);

    // A row the registration inserted, changed since: its undo leaves it (4) and says so.
    test::runOnFile(path(QStringLiteral("site.db")),
                    {QStringLiteral("update ledora set cost = 1 where rno = (select max(rno) from ledora)")});
    const QString registered = QDir(dir.path()).entryList({QStringLiteral("*_register.journal")}).value(0);
    const Outcome left = run({QStringLiteral("undo"), registered, QStringLiteral("--quiet")});
    EXPECT_EQ(left.exitCode, 4) << left.err.toStdString();
    EXPECT_TRUE(left.out.contains(QLatin1String("conflicts left:   1"))) << left.out.toStdString();
    EXPECT_TRUE(left.err.contains(QStringLiteral("되돌리지 못한 기록이 1건"))) << left.err.toStdString();

    const Outcome failed = run({QStringLiteral("check"), QStringLiteral("--quiet"), QStringLiteral("--server"),
                                QStringLiteral("sqlite:missing.db")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_FALSE(failed.err.trimmed().isEmpty());
}

#ifndef Q_OS_WIN  // POSIX signals sent with kill(); on Windows a console's Ctrl+C raises SIGINT
// SIGINT, SIGTERM and SIGHUP stop the job after the unit it is in: the summary is printed, the exit
// status is 3, what committed stays and the next run does the rest.
TEST_F(Unattended, StopSignalsEndTheRunAfterAUnitWithItsSummary)
{
    makeDemoSite({QStringLiteral("--customers"), QStringLiteral("100"), QStringLiteral("--deliveries"),
                  QStringLiteral("20000"), QStringLiteral("--seed"), QStringLiteral("3")});
    const QString pristine = path(QStringLiteral("pristine.db"));
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("site.db")), pristine));
    const QString select = QStringLiteral("select * from ledora order by 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12");
    const QStringList demo = test::rowsOnFile(pristine, select);
    ASSERT_EQ(run({QStringLiteral("register")}).exitCode, 0);
    const QStringList registered = ledora();

    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path(QStringLiteral("site.db")) + QLatin1String(suffix));
        ASSERT_TRUE(QFile::copy(pristine, path(QStringLiteral("site.db"))));
        QProcess job;
        job.setReadChannel(QProcess::StandardError);
        job.start(QStringLiteral(LEDORA_EXE), {QStringLiteral("register"), QStringLiteral("--work-root"), dir.path()});
        ASSERT_TRUE(job.waitForStarted());
        // The first progress line comes once the job runs, its stop request listening.
        QByteArray err;
        while (!err.contains("register: 0%") && job.waitForReadyRead(60000))
            err += job.readAllStandardError();
        ASSERT_TRUE(err.contains("register: 0%")) << err.constData();
        ASSERT_EQ(::kill(static_cast<pid_t>(job.processId()), signal), 0);
        ASSERT_TRUE(job.waitForFinished(120000));
        err += job.readAllStandardError();
        const QString out = QString::fromLocal8Bit(job.readAllStandardOutput());

        EXPECT_EQ(job.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(job.exitCode(), 3) << err.constData();
        EXPECT_TRUE(out.contains(QLatin1String("register: stopped after"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("codes registered:"))) << out.toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(err).contains(QStringLiteral("요청대로 작업을 멈췄습니다")))
            << err.constData();
        EXPECT_TRUE(ledora() != registered) << "stopped before the end";

        // The next run registers the rest: the same rows as one whole run.
        ASSERT_EQ(run({QStringLiteral("register")}).exitCode, 0);
        EXPECT_TRUE(ledora() == registered);
        EXPECT_GT(registered.size(), demo.size());
    }
}
#endif

// What the check's export will write is looked at before the check changes anything; a file that is
// not a workbook is never written over.
TEST_F(Unattended, ExportTargetIsCheckedBeforeTheCheck)
{
    makeDemoSite();
    const QStringList demo = ledora();
    const QString notes = path(QStringLiteral("notes.xlsx"));
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the operator's own notes\n");
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.xlsx")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("grid.xlsx")), path(QStringLiteral("link.xlsx"))));
    struct Case {
        QString file;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {path(QStringLiteral("grid.txt")), 2, "ending in .xlsx"},
        {path(QStringLiteral("no-such-folder/grid.xlsx")), 1, "no-such-folder"},
        {notes, 1, "엑셀 통합 문서가 아닌 파일"},
        {path(QStringLiteral("folder.xlsx")), 1, "일반 파일이 아닙니다"},
        {path(QStringLiteral("link.xlsx")), 1, "일반 파일이 아닙니다"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const Outcome outcome = run({QStringLiteral("check"), QStringLiteral("--export"), c.file});
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_TRUE(outcome.err.contains(QString::fromUtf8(c.says))) << outcome.err.toStdString();
        EXPECT_FALSE(outcome.out.contains(QLatin1String("check:"))) << "no job ran";
    }
    EXPECT_EQ(ledora(), demo);
    EXPECT_TRUE(journals().isEmpty());
    QFile kept(notes);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the operator's own notes\n"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("grid.xlsx"))));

    // A workbook of an earlier export is written anew.
    const QString grid = path(QStringLiteral("grid.xlsx"));
    for (int i = 0; i < 2; ++i) {
        const Outcome outcome = run({QStringLiteral("check"), QStringLiteral("--export"), grid});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        EXPECT_TRUE(QFileInfo(grid).size() > 0);
    }
}

// The window takes --work-root, and only that; anything more is a command line.
TEST(WindowArguments, OnlyAWorkRootOpensTheWindow)
{
    struct Case {
        QStringList args;
        bool window;
        QString root;
    };
    const Case cases[] = {
        {{}, true, QString()},
        {{QStringLiteral("--work-root"), QStringLiteral("/srv/work")}, true, QStringLiteral("/srv/work")},
        {{QStringLiteral("--work-root=/srv/w2")}, true, QStringLiteral("/srv/w2")},
        {{QStringLiteral("--work-root")}, false, QString()},
        {{QStringLiteral("--work-root=")}, false, QString()},
        {{QStringLiteral("--work-root"), QStringLiteral("/srv/work"), QStringLiteral("check")}, false, QString()},
        {{QStringLiteral("check"), QStringLiteral("--work-root"), QStringLiteral("/srv/work")}, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        setWorkRootOverride(QString());
        std::vector<QByteArray> bytes{QByteArrayLiteral("ledora_autosave")};
        for (const QString& arg : c.args)
            bytes.push_back(arg.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        EXPECT_EQ(windowArguments(static_cast<int>(argv.size()), argv.data()), c.window);
        if (!c.root.isEmpty()) {
            EXPECT_EQ(workRoot(), c.root);
        }
    }
    setWorkRootOverride(QString());
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// The program itself sends --work-root DIR to the window, which without a display says so.
TEST(WindowArguments, TheProgramOpensTheWindowWithAWorkRoot)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    const Outcome outcome = runProgram({QStringLiteral("--work-root"), QDir::tempPath()}, environment);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("디스플레이"))) << outcome.err.toStdString();
}
#endif

} // namespace
} // namespace ledora
