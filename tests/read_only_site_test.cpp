// A site that may be read but not written: a report runs on it and changes nothing, not even the
// file's journal mode; a job that changes the site is told at once that it cannot.

#include "data/data_module.h"
#include "data/provider.h"
#include "data/unit_of_work.h"
#include "error_message.h"
#include "program_run.h"
#include "site_db.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace ledora;
using namespace ledora::test;

namespace {

// Root writes wherever it likes: the program then runs as a user that does not.
QStringList asUserWithoutRights()
{
#ifdef Q_OS_WIN
    return {};  // the read-only attribute holds for every user
#else
    if (::geteuid() != 0)
        return {};
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
            QStringLiteral("--clear-groups"), QStringLiteral("--")};
#endif
}

QByteArray digestOf(const QString& file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void setMode(const QString& path, QFile::Permissions permissions)
{
    ASSERT_TRUE(QFile::setPermissions(path, permissions)) << path.toStdString();
}

constexpr QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kEnterOnly = kReadOnly | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
constexpr QFile::Permissions kAll = kEnterOnly | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;

} // namespace

// A file of mode 0444 in a folder of mode 0555, in the rollback journal mode SQLite starts with and in
// the write-ahead-log mode a site keeps once this program has written to it.
TEST(ReadOnlySite, ReportOnlyReadsItAndJobsThatChangeItAreRefused)
{
    QTemporaryDir root;  // the work root, where the daily log goes
    ASSERT_TRUE(root.isValid());
    setMode(root.path(), kAll);
    for (const char* mode : {"delete", "wal"}) {
        SCOPED_TRACE(mode);
        const QString folder = root.filePath(QLatin1String(mode));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString site = folder + QStringLiteral("/site.db");
        ASSERT_EQ(runProgram({QStringLiteral("demo-site"), site}).exitCode, 0);
        runOnFile(site, {QStringLiteral("PRAGMA journal_mode = %1").arg(QLatin1String(mode))});
        setMode(site, kReadOnly);
        setMode(folder, kEnterOnly);
        const auto writable = qScopeGuard([&] {
            QFile::setPermissions(folder, kAll);
            QFile::setPermissions(site, kAll);
        });
        const QByteArray before = digestOf(site);
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const auto run = [&](QStringList args) {
            return runProgram(args << QStringLiteral("--server") << QStringLiteral("sqlite:") + site
                                   << QStringLiteral("--work-root") << root.path(),
                              QProcessEnvironment::systemEnvironment(), asUserWithoutRights());
        };

        const Outcome report = run({QStringLiteral("check"), QStringLiteral("--report-only")});
        EXPECT_EQ(report.exitCode, 0) << report.err.toStdString();
        EXPECT_TRUE(report.out.contains(QLatin1String("check: done"))) << report.out.toStdString();
        EXPECT_FALSE(report.out.contains(QLatin1String("duplicate groups: 0"))) << "the demo site has some";

        for (const QString& job : {QStringLiteral("check"), QStringLiteral("register")}) {
            const Outcome refused = run({job});
            EXPECT_EQ(refused.exitCode, 1) << job.toStdString();
            EXPECT_TRUE(refused.err.contains(QStringLiteral("사이트 데이터베이스 ") + QDir::toNativeSeparators(site) +
                                             QStringLiteral("에 쓸 수 없습니다")))
                << refused.err.toStdString();
            EXPECT_TRUE(refused.err.contains(QStringLiteral("읽기 전용"))) << refused.err.toStdString();
        }

        EXPECT_EQ(digestOf(site), before);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entries);
    }
}

// On a site that could be written, a session that only reads still leaves the file's journal mode as
// it is, and refuses a unit of work.
TEST(ReadOnlySite, ReadOnlySessionLeavesTheJournalModeAndTakesNoUnit)
{
    QTemporaryDir dir;
    const QString site = dir.filePath(QStringLiteral("site.db"));
    makeSite(site, {});
    TDataModule2 data;
    data.UniConnection1.setServer(serverAddressOf(QStringLiteral("sqlite:") + site));
    data.UniConnection1.setReadOnly(true);
    data.UniConnection1.Open();
    data.UniQuery1.SQL.Add(QStringLiteral("select count(*) as cnt from ledora"));
    data.UniQuery1.Open();
    EXPECT_EQ(data.UniQuery1.FieldByName(QStringLiteral("cnt")).AsInteger(), 0);
    EXPECT_EQ(messageOf([&] { UnitOfWork unit(data.UniConnection1); }),
              QStringLiteral("UniConnection1: 서버 sqlite:") + site + QStringLiteral("에 읽기만 하도록 연결되어 있어 ledora를 바꿀 수 없습니다"));
    EXPECT_EQ(rowsOnFile(site, QStringLiteral("PRAGMA journal_mode")), QStringList{QStringLiteral("delete")});

    // Writing again is a connection anew, which switches to the write-ahead log.
    data.UniConnection1.setReadOnly(false);
    EXPECT_FALSE(data.UniConnection1.Connected());
    data.UniConnection1.Open();
    EXPECT_EQ(rowsOnFile(site, QStringLiteral("PRAGMA journal_mode")), QStringList{QStringLiteral("wal")});
}
