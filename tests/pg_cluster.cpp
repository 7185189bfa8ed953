#include "pg_cluster.h"

#include "site_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace ledora::test {

namespace {

const QString kScript = QStringLiteral(LEDORA_SQL_DIR "/../scripts/pg-cluster");

// The folder of a cluster this program started itself, stopped and removed at exit.
QString ownCluster;

QString shellQuoted(QString text)
{
    text.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

void stopOwnCluster()
{
    const QString command = shellQuoted(kScript) + QStringLiteral(" stop ") + shellQuoted(ownCluster) +
                            QStringLiteral(" --remove");
    if (std::system(command.toLocal8Bit().constData()) != 0)
        fprintf(stderr, "pg-cluster: could not stop the test cluster in %s\n", qPrintable(ownCluster));
}

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(("PostgreSQL test cluster: " + what).toStdString());
}

} // namespace

PgCluster& PgCluster::instance()
{
    static PgCluster cluster;
    return cluster;
}

PgCluster::PgCluster()
{
    dir_ = qEnvironmentVariable("LEDORA_PG_CLUSTER");
    QString port;
    if (!dir_.isEmpty()) {
        QFile file(dir_ + QStringLiteral("/port"));
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("CTest's fixture did not start it (no %1; see its server.log)").arg(file.fileName()));
        port = QString::fromLatin1(file.readAll());
    } else {
        dir_ = QCoreApplication::applicationDirPath() + QStringLiteral("/pg-cluster-%1")
                                                             .arg(QCoreApplication::applicationPid());
        port = script({QStringLiteral("start"), dir_, QStringLiteral("--fast")});
        ownCluster = dir_;
        std::atexit(stopOwnCluster);
    }
    bool ok = false;
    port_ = port.trimmed().toInt(&ok);
    if (!ok)
        fail(QStringLiteral("no port in '%1'").arg(port));
}

QString PgCluster::script(const QStringList& arguments) const
{
    QProcess process;
    process.start(QStringLiteral("bash"), QStringList{kScript} + arguments);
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

QString PgCluster::createSite()
{
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("site_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    run(QStringLiteral("postgres"), {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name),
                                     QStringLiteral("CREATE DATABASE %1").arg(name)});
    run(name, schemaFileStatements(QStringLiteral("site-schema.postgresql.sql")));
    return name;
}

void PgCluster::dropDatabase(const QString& name)
{
    run(QStringLiteral("postgres"), {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name)});
}

void PgCluster::restart()
{
    script({QStringLiteral("restart"), dir_});
}

} // namespace ledora::test
