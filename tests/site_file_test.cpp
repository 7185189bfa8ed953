#include "data/data_module.h"
#include "error_message.h"
#include "job_site.h"
#include "temp_work_root.h"
#include "ui/error_box.h"
#include "ui/main_window.h"
#include "data/site_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that is not a site database is named, with what it lacks, before a job reaches the
// driver's bare "no such table" and before the connection writes to it.
TEST(SiteFile, AFileThatIsNoSiteDatabaseIsNamed)
{
    QTemporaryDir dir;
    ledora::jobtest::JobSite site;
    const QString empty = dir.filePath("empty.db");
    const QString text = dir.filePath("notes.db");
    const QString other = dir.filePath("other.db");
    writeFile(empty, "");
    writeFile(text, QByteArray("not a database at all, just some text long enough to hold a header").repeated(20));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "site-file-other");
        db.setDatabaseName(other);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("create table ledora (rno integer)");
    }
    QSqlDatabase::removeDatabase("site-file-other");

    const auto native = [](const QString& path) { return QDir::toNativeSeparators(path); };
    struct Case {
        QString server;
        QStringList expected;  // parts of the message; empty: no error
    };
    const Case cases[] = {
        {"sqlite:" + empty + ":1521:orcl", {"사이트 데이터베이스 파일이 비어 있습니다: " + native(empty), "표 ledora가 없는"}},
        {"sqlite:" + text + ":1521:orcl", {"사이트 데이터베이스 파일을 읽을 수 없습니다: " + native(text), "file is not a database"}},
        {"sqlite:" + other + ":1521:orcl", {"사이트 데이터베이스 파일에 사이트의 표가 없습니다: " + native(other), "없는 표: vesk, total"}},
        // The prefix in any case of letters reaches the same file, and meets the same checks.
        {"SQLite:" + other + ":1521:orcl", {"사이트 데이터베이스 파일에 사이트의 표가 없습니다: " + native(other), "없는 표: vesk, total"}},
        {"sqlite:" + site.dbFile() + ":1521:orcl", {}},
        {"dbhost:1521:orcl", {}},  // a server over the network answers for itself
        {"odbc:DRIVER=SQLite3;Database=" + empty + ":1521:orcl", {}},
    };
    // An embedded site is met as a job meets it, by connecting; the checks leave any other server alone.
    const auto check = [](const QString& server) {
        if (server.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
            ledora::TDataModule2 data;
            data.UniConnection1.setServer(server);
            data.UniConnection1.Open();
            return;
        }
        ledora::checkSiteFileIsThere(server);
        ledora::checkSiteTables(server, {}, {});
    };
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray otherBefore = bytesOf(other);
    for (const Case& c : cases) {
        const QString message = ledora::test::messageOf([&] { check(c.server); });
        if (c.expected.isEmpty()) {
            EXPECT_EQ(message, "<no error>") << c.server.toStdString();
        }
        for (const QString& part : c.expected)
            EXPECT_TRUE(message.contains(part)) << c.server.toStdString() << ": " << message.toStdString();
    }
    EXPECT_EQ(bytesOf(other), otherBefore);  // refused before the session set the file up
}

// The file is looked at before the connection takes it (and would write to it): the operator
// learns at "서버연결", and no job starts.
TEST(SiteFile, ConnectingToAnEmptySiteFileFailsNamingIt)
{
    ledora::test::TempWorkRoot root;
    writeFile(root.path() + "/empty.db", "");
    root.writeSettings("sqlite:empty.db/");
    QStringList boxes;
    ledora::ErrorBox::setPresenter([&](const QString&, const QString& t) { boxes << t; });
    ledora::TDataModule2 data;
    DataModule2 = &data;
    const auto reset = qScopeGuard([] {
        DataModule2 = nullptr;
        ledora::ErrorBox::setPresenter({});
    });
    ledora::TForm1 form;
    form.show();
    form.Button2->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("사이트 데이터베이스 파일이 비어 있습니다: " +
                                  QDir::toNativeSeparators(root.path() + "/empty.db")))
        << boxes[0].toStdString();
    EXPECT_FALSE(form.Button1->isEnabled());
    EXPECT_FALSE(form.Button3->isEnabled());
    EXPECT_EQ(QFileInfo(root.path() + "/empty.db").size(), 0);
}

} // namespace
