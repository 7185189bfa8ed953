/*
 * Runs the shared QueryRoute suite over the ODBC route, reaching a SQLite file through the SQLite3
 * ODBC driver. It also checks that an Oracle address with an unregistered ODBC driver fails,
 * naming that driver and LEDORA_ORACLE_ODBC_DRIVER.
 */
#include "core/error.h"
#include "data/provider.h"
#include "data/uni_connection.h"
#include "odbc_file.h"
#include "query_routes.h"

#include <QSqlDatabase>

using namespace ledora;
using namespace ledora::test;

// Debian's libsqliteodbc registers itself as [SQLite3] in odbcinst.ini (under Wine too: its odbc32
// hands on to unixODBC).
INSTANTIATE_TEST_SUITE_P(Odbc, QueryRoute,
                         ::testing::Values(Route{"odbc", [](const QString& file) {
                                                     // odbcFile gives the path as the driver must open
                                                     // it, so the same suite runs natively and under
                                                     // Wine.
                                                     return serverAddressOf(QStringLiteral("odbc:DRIVER=SQLite3;Database=") + odbcFile(file));
                                                 }}),
                         routeName);

TEST(OdbcRoute, UnregisteredOracleDriverIsNamedInTheMessage)
{
    // With QOCI present, an Oracle address does not take the ODBC route, so there is nothing to
    // check.
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")))
        GTEST_SKIP() << "QOCI is installed; the ODBC route to Oracle is not taken";
    qputenv("LEDORA_ORACLE_ODBC_DRIVER", "No Such Oracle Driver");
    UniConnection c;
    c.setServer(serverAddressOf(QStringLiteral("dbhost")));
    c.setUsername(QStringLiteral("ledora"));
    try {
        c.Open();
        ADD_FAILURE() << "connected";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("'No Such Oracle Driver'"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("LEDORA_ORACLE_ODBC_DRIVER"))) << e.what();
    }
    qunsetenv("LEDORA_ORACLE_ODBC_DRIVER");
    // The failed Open leaves the connection closed.
    EXPECT_FALSE(c.Connected());
}
