/*
 * Checks the data-provider helpers that turn the operator's server text into a Qt SQL connection.
 * They split it into host, port and SID, build Oracle descriptors and ODBC connection strings with
 * their escaping, hide passwords in messages, and let chooseProvider pick a driver among those
 * reported available. Driver availability is injected through only(), so results don't depend on
 * the installed plugins. Failures are checked by the text messageOf captures from the thrown
 * error. Tests that set an environment variable or a work-root override undo it before they end.
 */
#include "core/error.h"
#include "core/work_root.h"
#include "data/provider.h"
#include "error_message.h"
#include "qt_print.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using namespace ledora;
using ledora::test::messageOf;

namespace {

// Builds a DriverAvailable predicate that is true for exactly the named drivers; only({}) reports
// none. The set is captured by copy, so the predicate outlives its argument.
DriverAvailable only(std::set<QString> drivers)
{
    return [drivers](const QString& d) { return drivers.count(d) > 0; };
}


} // namespace

// Only the last two colons split, so a host may keep its own colons ('sqlite:site.db', 'C:/w').
// With fewer than two colons, the whole text is the host, and port and SID stay empty.
TEST(ServerAddress, SplitsAtTheLastTwoColons)
{
    const struct {
        const char* server;
        const char* host;
        const char* port;
        const char* sid;
    } cases[] = {
        {"dbhost:1521:orcl", "dbhost", "1521", "orcl"},
        {":1521:orcl", "", "1521", "orcl"},
        {"db host:1521:orcl", "db host", "1521", "orcl"},
        {"sqlite:site.db:1521:orcl", "sqlite:site.db", "1521", "orcl"},
        {"odbc:DRIVER=SQLite3;Database=C:/w/s.db:1521:orcl", "odbc:DRIVER=SQLite3;Database=C:/w/s.db", "1521",
         "orcl"},
        {"dbhost", "dbhost", "", ""},
        {"sqlite:site.db", "sqlite:site.db", "", ""},
    };
    for (const auto& c : cases) {
        const ServerAddress a = parseServerAddress(QString::fromLatin1(c.server));
        EXPECT_EQ(a.host, QString::fromLatin1(c.host)) << c.server;
        EXPECT_EQ(a.port, QString::fromLatin1(c.port)) << c.server;
        EXPECT_EQ(a.sid, QString::fromLatin1(c.sid)) << c.server;
    }
}

TEST(OracleDescriptor, CarriesHostPortSidTimeLimitAndAccount)
{
    // Every descriptor starts with these time limits; the expected tails below follow it directly.
    const QString limits =
        QStringLiteral("(DESCRIPTION=(CONNECT_TIMEOUT=15)(TRANSPORT_CONNECT_TIMEOUT=15)(ENABLE=BROKEN)");
    // The password is braced when it holds ';' or '}', with each inner '}' doubled: 'a;b}c'
    // becomes '{a;b}}c}'. The host goes in as given, spaces included.
    const struct {
        const char* host;
        const char* password;
        const char* expected;
    } cases[] = {
        {"dbhost", "pw",
         "(ADDRESS=(PROTOCOL=TCP)(HOST=dbhost)(PORT=1521))(CONNECT_DATA=(SID=orcl)));UID=ledora;PWD=pw;FWC=T"},
        {"", "pw", "(ADDRESS=(PROTOCOL=TCP)(HOST=)(PORT=1521))(CONNECT_DATA=(SID=orcl)));UID=ledora;PWD=pw;FWC=T"},
        {"db host", "a;b}c",
         "(ADDRESS=(PROTOCOL=TCP)(HOST=db host)(PORT=1521))(CONNECT_DATA=(SID=orcl)));UID=ledora;PWD={a;b}}c};FWC=T"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(oracleOdbcConnectionString(QStringLiteral("Oracle"), QString::fromLatin1(c.host),
                                             QStringLiteral("1521"), QStringLiteral("orcl"),
                                             QStringLiteral("ledora"), QString::fromLatin1(c.password)),
                  QStringLiteral("DRIVER={Oracle};DBQ=") + limits + QString::fromLatin1(c.expected));
    // odbcBraced braces unconditionally and doubles only closing braces: 'Oracle in {x}' becomes
    // '{Oracle in {x}}}'.
    EXPECT_EQ(odbcBraced(QStringLiteral("Oracle in {x}")), QStringLiteral("{Oracle in {x}}}"));
}

// psqlODBC keeps braces as part of the value, so they go only where the value needs them.
TEST(OdbcValue, BracedOnlyWhereNeeded)
{
    // Values are braced for ';', a leading '{' or space, or a '}', while inner spaces and '=' pass
    // unbraced. An opening brace stays single, so '{x' becomes '{{x}'.
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"harbotex", "harbotex"}, {"", ""},       {"a b", "a b"}, {"a=b", "a=b"},
        {"p;w", "{p;w}"},         {"{x", "{{x}"}, {"x}", "{x}}}"}, {" pw", "{ pw}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(odbcValue(QString::fromLatin1(c.value)), QString::fromLatin1(c.written)) << c.value;
}

// The server as the operator wrote it (not the port and SID the connect handler adds), but never a
// password the operator typed into it.
TEST(ServerForMessages, NamesTheServerWithoutThePassword)
{
    // Port and SID are cut off. Any PWD value becomes '***', whatever its case, the spacing around
    // the key, or whether it is braced, while later attributes stay. An empty host shows as a
    // fixed placeholder text.
    const struct {
        const char* server;
        const char* shown;
    } cases[] = {
        {"dbhost:1521:orcl", "dbhost"},
        {"sqlite:site.db:1521:orcl", "sqlite:site.db"},
        {"odbc:Driver=PostgreSQL Unicode;Server=db;Database=site:1521:orcl",
         "odbc:Driver=PostgreSQL Unicode;Server=db;Database=site"},
        {"odbc:DSN=site;UID=u;PWD={a;b}}c};Port=5432:1521:orcl", "odbc:DSN=site;UID=u;PWD=***;Port=5432"},
        {"odbc:DSN=site; pwd =secret:1521:orcl", "odbc:DSN=site; pwd =***"},
        {"odbc:DSN=site;PWD={se;cret}:1521:orcl", "odbc:DSN=site;PWD=***"},
        {":1521:orcl", "(빈 서버 이름)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serverForMessages(QString::fromLatin1(c.server)), QString::fromUtf8(c.shown)) << c.server;
}

TEST(ChooseProvider, OracleHostPrefersOciThenOdbc)
{
    // With both drivers present, OCI wins.
    const ProviderSettings oci = chooseProvider(QStringLiteral("dbhost:1521:orcl"), QStringLiteral("u"),
                                                QStringLiteral("p"), only({"QOCI", "QODBC"}));
    EXPECT_EQ(oci.driver, QStringLiteral("QOCI"));
    // The whole descriptor, so that it carries the connect time limit.
    EXPECT_TRUE(oci.hostName.isEmpty());
    EXPECT_EQ(oci.databaseName, oracleDescriptor(QStringLiteral("dbhost"), QStringLiteral("1521"), QStringLiteral("orcl")));
    EXPECT_EQ(oci.userName, QStringLiteral("u"));

    // This variable names the Oracle ODBC driver put into DRIVER={...}; it is unset right after
    // the call so later tests don't see it.
    qputenv("LEDORA_ORACLE_ODBC_DRIVER", "Oracle 19 ODBC driver");
    const ProviderSettings odbc = chooseProvider(QStringLiteral("dbhost:1521:orcl"), QStringLiteral("u"),
                                                 QStringLiteral("p"), only({"QODBC"}));
    qunsetenv("LEDORA_ORACLE_ODBC_DRIVER");
    EXPECT_EQ(odbc.driver, QStringLiteral("QODBC"));
    EXPECT_TRUE(odbc.databaseName.startsWith(QStringLiteral("DRIVER={Oracle 19 ODBC driver};DBQ=")))
        << odbc.databaseName.toStdString();
    EXPECT_TRUE(odbc.userName.isEmpty()); // the account travels inside the string, escaped
    // The login time limit goes in as a connect option on the ODBC route.
    EXPECT_EQ(odbc.connectOptions, QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15"));
}

// The host goes into a descriptor inside an ODBC connection string: nothing in it may add or change
// an attribute of either, on both Oracle routes.
TEST(ChooseProvider, HostNameThatWouldAddAttributesIsRefused)
{
    // named lists the refused characters as the message names them, in order; control characters
    // appear as their U+ code.
    const struct {
        const char* host;
        const char* named;
    } refused[] = {
        {"db;DBQ=other", ";, ="}, {"db}", "}"}, {"{db", "{"}, {"db)(HOST=evil", "), (, ="},
        {"db\n", "U+000A"}, {"d\001b", "U+0001"}, {"db\x7f", "U+007F"},
    };
    for (const auto& c : refused) {
        // Each host is refused on the OCI route and on the ODBC route alike.
        for (const std::set<QString>& drivers : {std::set<QString>{"QOCI"}, std::set<QString>{"QODBC"}}) {
            const QString message = messageOf([&] {
                chooseProvider(QString::fromLatin1(c.host) + QStringLiteral(":1521:orcl"), QStringLiteral("u"),
                               QStringLiteral("p"), only(drivers));
            });
            EXPECT_TRUE(message.startsWith(QStringLiteral("서버 이름 '"))) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("쓸 수 없는 문자 ") + QString::fromLatin1(c.named) +
                                         QStringLiteral("가")))
                << message.toStdString();
        }
    }
    // Spaces, dots, hyphens and colons are accepted; '::1' works because only the last two colons
    // split.
    for (const char* host : {"dbhost", "db host", " dbhost ", "10.0.0.5", "db-1.example.com", "::1"})
        EXPECT_EQ(chooseProvider(QString::fromLatin1(host) + QStringLiteral(":1521:orcl"), QStringLiteral("u"),
                                 QStringLiteral("p"), only({"QODBC"}))
                      .kind,
                  ProviderKind::Oracle)
            << host;
}

TEST(ChooseProvider, MissingDriversAreNamedWithTheirPackage)
{
    const struct {
        const char* server;
        // The words each message must contain, such as the missing driver and the package that
        // provides it.
        const char* mentions[3];
    } cases[] = {
        {"dbhost:1521:orcl", {"QOCI", "QODBC", "libqt6sql6-odbc"}},
        {"sqlite:site.db:1521:orcl", {"QSQLITE", "libqt6sql6-sqlite", "SQLite"}},
        {"odbc:DSN=x:1521:orcl", {"QODBC", "libqt6sql6-odbc", "ODBC"}},
    };
    for (const auto& c : cases) {
        const QString message = messageOf([&] {
            // only({}) reports no driver at all, so every server kind fails.
            chooseProvider(QString::fromLatin1(c.server), QStringLiteral("u"), QStringLiteral("p"), only({}));
        });
        for (const char* word : c.mentions)
            EXPECT_TRUE(message.contains(QString::fromLatin1(word))) << c.server << ": " << message.toStdString();
    }
}

TEST(ChooseProvider, SqliteNameIsInsideTheWorkRootAndMustExist)
{
    QTemporaryDir root;
    // A relative SQLite name resolves against this temporary root.
    setWorkRootOverride(root.path());
    const DriverAvailable all = only({"QSQLITE", "QODBC"});

    const QString missing = messageOf(
        [&] { chooseProvider(QStringLiteral("sqlite:site.db:1521:orcl"), QString(), QString(), all); });
    // Before the file exists, the choice fails and the message names the file.
    EXPECT_TRUE(missing.contains(QStringLiteral("site.db"))) << missing.toStdString();

    // Creates an empty site.db so the second choice succeeds.
    QFile(root.filePath(QStringLiteral("site.db"))).open(QIODevice::WriteOnly);
    const ProviderSettings s = chooseProvider(QStringLiteral("sqlite:site.db:1521:orcl"), QString(), QString(), all);
    EXPECT_EQ(s.driver, QStringLiteral("QSQLITE"));
    EXPECT_EQ(QDir::cleanPath(s.databaseName), QDir::cleanPath(root.filePath(QStringLiteral("site.db"))));
    // Reset so later tests use the default work root.
    setWorkRootOverride(QString());
}

TEST(ChooseProvider, OdbcStringGetsTheAccountUnlessItNamesOne)
{
    const DriverAvailable odbc = only({"QODBC"});
    // After the account, what no driver misreads: no file made by the SQLite driver, keepalives and the
    // program's name for psqlODBC.
    const QString added =
        QStringLiteral(";NoCreat=1;KeepaliveTime=60;KeepaliveInterval=10;Protocol=7.4-1;pqopt={application_name=ledora_autosave}");
    // Without a uid in the string, the account is appended, with the password braced by
    // odbcValue's rules: 'p;w' becomes '{p;w}'.
    EXPECT_EQ(chooseProvider(QStringLiteral("odbc:DSN=site:1521:orcl"), QStringLiteral("ledora"),
                             QStringLiteral("p;w"), odbc)
                  .databaseName,
              QStringLiteral("DSN=site;UID=ledora;PWD={p;w}") + added);
    // A string that names uid, in any case, gets no account added, not even the password.
    EXPECT_EQ(chooseProvider(QStringLiteral("odbc:DSN=site;uid=other:1521:orcl"), QStringLiteral("ledora"),
                             QStringLiteral("pw"), odbc)
                  .databaseName,
              QStringLiteral("DSN=site;uid=other") + added);
    // Attributes the string already gives suppress their defaults, case-insensitively: nocreat=0
    // and KEEPALIVETIME=5 drop NoCreat=1 and KeepaliveTime=60. The trailing ';' doesn't yield
    // ';;', and an empty account adds no UID or PWD.
    EXPECT_EQ(chooseProvider(QStringLiteral("odbc:DSN=site;nocreat=0;KEEPALIVETIME=5;:1521:orcl"), QString(),
                             QString(), odbc)
                  .databaseName,
              QStringLiteral("DSN=site;nocreat=0;KEEPALIVETIME=5;KeepaliveInterval=10;Protocol=7.4-1;pqopt={application_name=ledora_autosave}"));
    // A PQOPT given in any case replaces the default pqopt.
    EXPECT_EQ(chooseProvider(QStringLiteral("odbc:DSN=site;PQOPT={sslmode=require}:1521:orcl"), QString(), QString(), odbc)
                  .databaseName,
              QStringLiteral("DSN=site;PQOPT={sslmode=require};NoCreat=1;KeepaliveTime=60;KeepaliveInterval=10;Protocol=7.4-1"));
    // ODBC strings get the same login time limit as the Oracle ODBC route.
    EXPECT_EQ(chooseProvider(QStringLiteral("odbc:DSN=site:1521:orcl"), QString(), QString(), odbc).connectOptions,
              QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15"));
}

