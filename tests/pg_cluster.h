#pragma once

// The throwaway PostgreSQL cluster the tests share (scripts/pg-cluster): the one CTest's fixture
// started (LEDORA_PG_CLUSTER names its folder), else one this test program starts at first use under
// the build tree and stops when it ends. A cluster that cannot be had throws: the test fails.
// PostgreSQL tests carry "postgres" or "Postgres" in their names: CTest starts the cluster for those.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace ledora::test {

// Debian registers psqlODBC with CommLog=1, which leaves a log file in /tmp for every connection:
// this test program (and the programs it starts) read a copy of the registrations without it.
void quietOdbcDriverLogs();

class PgCluster {
public:
    static PgCluster& instance();

    // A cluster of the caller's own in dir (under the build tree), for tests that stop the server:
    // started now, stopped and removed with the object.
    explicit PgCluster(const QString& dir);
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    int port() const { return port_; }
    // The server's own log file.
    QString logFile() const { return dir_ + QStringLiteral("/server.log"); }
    // The ODBC connection string of a database on the cluster, without the account.
    QString odbcString(const QString& database) const;
    // What the operator types into the server field to reach that database.
    QString serverField(const QString& database) const { return QStringLiteral("odbc:") + odbcString(database); }

    // A new database with the site schema (sql/site-schema.postgresql.sql); its name.
    QString createSite();
    void dropDatabase(const QString& name) noexcept;  // a failure fails the test
    // A connection of the test's own to a database (name it for removeDatabase).
    QSqlDatabase connect(const QString& database, const QString& connectionName) const;
    // Runs statements on a database outside the program; throws on the first refused one.
    void run(const QString& database, const QStringList& statements) const;
    // One text per row, columns joined by '|', NULL as '~'.
    QStringList rows(const QString& database, const QString& select) const;

    // Stops the server (every session is cut) and starts it again on the same port.
    void restart();

private:
    PgCluster();
    void start();
    QString script(const QStringList& arguments) const;

    QString dir_;
    int port_ = 0;
    bool own_ = false;
};

} // namespace ledora::test
