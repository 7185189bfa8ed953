/*
 * Gives the tests PostgreSQL clusters run by the pg-cluster shell script. The shared instance
 * either reads the port of a cluster CTest started or starts one of its own, and only a cluster
 * this object started is stopped and removed by its destructor. Each run or rows call opens a
 * QODBC connection under a fresh UUID name and removes it after use. Every failure goes through
 * fail as std::runtime_error, so the calling test stops.
 */
#include "pg_cluster.h"

#include "site_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace ledora::test {

namespace {

const QString kScript = QStringLiteral(LEDORA_SQL_DIR "/../scripts/pg-cluster");

// Wraps text in single quotes for the shell, turning each ' into '\'' (close, escaped quote,
// reopen): it's becomes 'it'\''s'.
QString shellQuoted(QString text)
{
    text.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(("PostgreSQL test cluster: " + what).toStdString());
}

} // namespace

void quietOdbcDriverLogs()
{
    // The static lambda runs once per process, so later calls do nothing. The directory is static
    // too, so the copied odbcinst.ini lasts as long as ODBCSYSINI points at it. If any file cannot
    // be opened, the system registrations stay in use.
    static const bool done = [] {
        static QTemporaryDir dir;
        QFile system(QStringLiteral("/etc/odbcinst.ini"));
        QFile copy(dir.filePath(QStringLiteral("odbcinst.ini")));
        if (!dir.isValid() || !system.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly))
            return false;
        QByteArray registrations = system.readAll();
        registrations.replace("CommLog=1", "CommLog=0");
        copy.write(registrations);
        qputenv("ODBCSYSINI", QFile::encodeName(dir.path()));
        return true;
    }();
    (void)done;
}

PgCluster& PgCluster::instance()
{
    static PgCluster cluster;
    return cluster;
}

PgCluster::PgCluster()
{
    quietOdbcDriverLogs();
    dir_ = qEnvironmentVariable("LEDORA_PG_CLUSTER");
    if (dir_.isEmpty()) {
        // The process id in the folder name keeps two test programs from sharing a folder.
        dir_ = QCoreApplication::applicationDirPath() + QStringLiteral("/pg-cluster-%1")
                                                             .arg(QCoreApplication::applicationPid());
        start();
        return;
    }
    QFile file(dir_ + QStringLiteral("/port"));
    // A named cluster belongs to CTest's fixture, so own_ stays false and the destructor leaves it
    // running.
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("CTest's fixture did not start it (no %1; see its server.log)").arg(file.fileName()));
    bool ok = false;
    port_ = QString::fromLatin1(file.readAll()).trimmed().toInt(&ok);
    if (!ok)
        fail(QStringLiteral("no port in %1").arg(file.fileName()));
}

PgCluster::PgCluster(const QString& dir) : dir_(dir)
{
    quietOdbcDriverLogs();
    start();
}

void PgCluster::start()
{
    // The script prints the new cluster's port on standard output.
    const QString port = script({QStringLiteral("start"), dir_, QStringLiteral("--fast"), QStringLiteral("--fresh")});
    // own_ marks a cluster this object must stop and remove.
    own_ = true;
    bool ok = false;
    port_ = port.trimmed().toInt(&ok);
    if (!ok)
        fail(QStringLiteral("no port in '%1'").arg(port));
}

PgCluster::~PgCluster()
{
    if (!own_)
        return;
    // Also at exit, when no event loop is left for QProcess.
    const QString command = shellQuoted(kScript) + QStringLiteral(" stop ") + shellQuoted(dir_) +
                            QStringLiteral(" --remove");
    // std::system runs the line through the shell, hence the quoting of the script and folder.
    if (std::system(command.toLocal8Bit().constData()) != 0)
        fprintf(stderr, "pg-cluster: could not stop the test cluster in %s\n", qPrintable(dir_));
}

QString PgCluster::script(const QStringList& arguments) const
{
    QProcess process;
    process.start(QStringLiteral("bash"), QStringList{kScript} + arguments);
    // Waits at most 180000 ms (three minutes); a timeout, crash or non-zero exit throws with the
    // script's standard error.
    if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        fail(QStringLiteral("scripts/pg-cluster %1 failed: %2")
                 .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAllStandardError())));
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString PgCluster::odbcString(const QString& database) const
{
    return QStringLiteral("Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=%1;Database=%2").arg(port_).arg(database);
}

QSqlDatabase PgCluster::connect(const QString& database, const QString& connectionName) const
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
    db.setDatabaseName(odbcString(database) + QStringLiteral(";UID=harbotex;PWD=harbotex"));
    if (!db.open()) {
        const QString why = db.lastError().text();
        // Every copy of the handle is dropped before removeDatabase, which needs the connection
        // unused.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        fail(QStringLiteral("cannot connect to %1: %2").arg(database, why));
    }
    return db;
}

void PgCluster::run(const QString& database, const QStringList& statements) const
{
    const QString name = QUuid::createUuid().toString();
    QString failure;
    {
        QSqlDatabase db = connect(database, name);
        QSqlQuery query(db);
        for (const QString& statement : statements) {
            if (!query.exec(statement)) {
                failure = statement + QStringLiteral(": ") + query.lastError().text();
                break;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty())
        fail(failure);
}

QStringList PgCluster::rows(const QString& database, const QString& select) const
{
    const QString name = QUuid::createUuid().toString();
    QStringList result;
    QString failure;
    {
        QSqlDatabase db = connect(database, name);
        QSqlQuery query(db);
        // A failed exec leaves the query inactive, so next() is false and no rows are added.
        if (!query.exec(select))
            failure = select + QStringLiteral(": ") + query.lastError().text();
        while (query.next()) {
            QStringList cells;
            for (int i = 0; i < query.record().count(); ++i)
                cells << (query.isNull(i) ? QStringLiteral("~") : query.value(i).toString());
            result << cells.join(QLatin1Char('|'));
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty())
        fail(failure);
    return result;
}

QString PgCluster::createSite()
{
    static std::atomic<int> counter{0};
    // The pid and a process-wide counter keep names apart, so pid 4242's second site is
    // site_4242_2.
    const QString name = QStringLiteral("site_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    // WITH (FORCE) ends any sessions still on a database of that name before dropping it.
    run(QStringLiteral("postgres"), {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name),
                                     QStringLiteral("CREATE DATABASE %1").arg(name)});
    run(name, schemaFileStatements(QStringLiteral("site-schema.postgresql.sql")));
    return name;
}

void PgCluster::dropDatabase(const QString& name) noexcept
{
    // Turns an error into a test failure instead of throwing, which lets PgSite's destructor call
    // it.
    try {
        run(QStringLiteral("postgres"), {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name)});
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

void PgCluster::restart()
{
    script({QStringLiteral("restart"), dir_});
}

} // namespace ledora::test
