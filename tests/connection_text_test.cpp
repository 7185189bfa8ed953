// What the program shows and makes of a connection string: passwords masked wherever it is shown, and
// no file whose name holds one.

#include "core/connection_text.h"
#include "data/provider.h"
#include "data/uni_connection.h"
#include "error_message.h"
#include "journal/change_journal.h"
#include "site_db.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ledora;
using namespace ledora::test;

TEST(MaskedPasswords, EveryPasswordValueIsMaskedWhole)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"DSN=site;UID=u;PWD=secret", "DSN=site;UID=u;PWD=***"},
        {"PWD={se;cret};UID=u", "PWD=***;UID=u"},
        {"DSN=s;pwd = {a}}b;c};Port=5", "DSN=s;pwd =***;Port=5"},
        {"odbc:Password=x;Server=db", "odbc:Password=***;Server=db"},
        {"DSN=s;PWD={unclosed;UID=u", "DSN=s;PWD=***"},
        {"DSN=s;PWD=;UID=u", "DSN=s;PWD=***;UID=u"},
        {"connect failed: DRIVER=SQLite3;UID=harbotex;PWD=harbotex (x)", "connect failed: DRIVER=SQLite3;UID=harbotex;PWD=***"},
        {"DSN=s;PWDX=1;UID=pwd", "DSN=s;PWDX=1;UID=pwd"},  // neither is a password attribute
        {"dbhost", "dbhost"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maskedPasswords(QString::fromLatin1(c.text)), QString::fromLatin1(c.shown)) << c.text;
}

// The journal names the server it ran on; a braced password in it is masked whole, not cut at its ';'.
TEST(MaskedPasswords, JournalHeaderHoldsNoPartOfABracedPassword)
{
    QTemporaryDir dir;
    ChangeJournal journal(dir.path(), {QStringLiteral("check"), QStringLiteral("odbc:DSN=site;PWD={se;cret};UID=u"),
                                       QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), QString(), {}, {}});
    journal.beginUnit();
    journal.add({std::nullopt, JournalRow{{QStringLiteral("rno")}, {QVariant(qlonglong(1))}}});
    journal.writeUnit();
    QFile file(journal.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.readLine();
    EXPECT_TRUE(header.contains("odbc:DSN=site;PWD=***;UID=u")) << header.toStdString();
    EXPECT_FALSE(header.contains("{se")) << header.toStdString();
    EXPECT_FALSE(header.contains("cret")) << header.toStdString();
}

// Debian's SQLite ODBC driver takes a connection string with no database in it, password and all, for
// the name of a file it creates in the current folder. Whatever the operator left out, no such file is
// made, and the message shows no password.
TEST(OdbcConnectionString, NoFileIsNamedWithThePassword)
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    const QString site = dir.filePath(QStringLiteral("site.db"));
    makeSite(site, {});
    const QString password = QStringLiteral("pw-in-name");
    const auto files = [&] {
        QStringList names;
        for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
             it.hasNext();)
            names << it.next();
        return names;
    };
    const QStringList made = files();
    for (const char* host : {"odbc:DRIVER=SQLite3", "odbc:DRIVER=SQLite3;Database=", "odbc:DRIVER=SQLite3;DBQ=site.db",
                             "odbc:DRIVER=SQLite3;Database=missing.db"}) {
        SCOPED_TRACE(host);
        UniConnection connection;
        connection.setServer(serverAddressOf(QString::fromLatin1(host)));
        connection.setUsername(QStringLiteral("harbotex"));
        connection.setPassword(password);
        const QString message = messageOf([&] { connection.Open(); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("서버 ") + QString::fromLatin1(host) +
                                       QStringLiteral("에 연결할 수 없습니다: ")))
            << message.toStdString();
        EXPECT_FALSE(message.contains(password)) << message.toStdString();
        EXPECT_FALSE(connection.Connected());
        EXPECT_EQ(files(), made);
    }
    // The driver still opens a database that is named.
    UniConnection connection;
    connection.setServer(serverAddressOf(QStringLiteral("odbc:DRIVER=SQLite3;Database=") + site));
    connection.setUsername(QStringLiteral("harbotex"));
    connection.setPassword(password);
    connection.Open();
    EXPECT_TRUE(connection.Connected());
}
