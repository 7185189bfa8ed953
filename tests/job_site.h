#pragma once

// A small site database in a temporary folder for the job tests: the site schema, a few rows per
// test, a connected data module whose statements are recorded, a log with a fixed clock and a
// progress sink that remembers what it was told.

#include "qt_print.h"
#include "data/provider.h"

#include "pg_cluster.h"

#include "core/ansi_codec.h"
#include "data/data_module.h"
#include "jobs/job_route.h"
#include "demo/demo_site.h"
#include "core/progress_sink.h"
#include "report/event_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <string>
#include <gtest/gtest.h>

namespace ledora::jobtest {

using test::PgCluster;

class RecordingProgress : public ProgressSink {
public:
    int max() const { return maxValue(); }

protected:
    void maxChanged() override {}
    void progressChanged() override {}
};

inline const QDateTime kLogTime(QDate(2024, 3, 5), QTime(14, 7, 9));
inline const QByteArray kStamp = "2024-03-05-14-07-09-----cost_same_fix-----";

class JobSite {
    QTemporaryDir dir_;  // first: the log is made inside it

public:
    // Postgres: a new database on the test cluster, reached through psqlODBC. The SetBased ones run
    // the jobs on their set-based route, in batches of two so that small sites take several.
    enum class Route { Sqlite, Odbc, Postgres, SqliteSetBased, OdbcSetBased, PostgresSetBased };

    explicit JobSite(Route route = Route::Sqlite)
        : log(dir_.path(), [] { return kLogTime; }), route_(engineOf(route)), jobRoute_(wayOf(route))
    {
        EXPECT_TRUE(dir_.isValid());
        if (route_ == Route::Postgres) {
            PgCluster& cluster = PgCluster::instance();
            pgDatabase_ = cluster.createSite();
            // SQLite's rowid gives the tests the rows in insertion order; PostgreSQL has none, so
            // the test site gets a column of that name (the jobs name their columns).
            cluster.run(pgDatabase_, {QStringLiteral("ALTER TABLE ledora ADD COLUMN rowid bigserial")});
            setup_ = cluster.connect(pgDatabase_, setupName());
            return;
        }
        setup_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), setupName());
        setup_.setDatabaseName(dbFile());
        if (!setup_.open())
            ADD_FAILURE() << setup_.lastError().text().toStdString();
        exec(QStringLiteral("PRAGMA synchronous = OFF"));  // setup needs no durability
        QFile schema(QStringLiteral(LEDORA_SQL_DIR "/site-schema.sqlite.sql"));
        if (!schema.open(QIODevice::ReadOnly))
            ADD_FAILURE() << "no site schema";
        // Comments go first: they may hold ';'.
        QStringList lines = QString::fromUtf8(schema.readAll()).split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = line.left(line.indexOf(QLatin1String("--")));
        for (const QString& statement : lines.join(QLatin1Char('\n')).split(QLatin1Char(';'))) {
            if (!statement.trimmed().isEmpty())
                exec(statement);
        }
    }

    ~JobSite()
    {
        data_.reset();
        setup_.close();
        setup_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(setupName());
        if (!pgDatabase_.isEmpty())
            PgCluster::instance().dropDatabase(pgDatabase_);
    }

    // Setup and inspection go past the data module, so they are not among the recorded statements.
    void exec(const QString& sql)
    {
        QSqlQuery query(setup_);
        if (!query.exec(sql))
            ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }

    void deliveryTable(const QString& ocode)
    {
        for (const QString& statement : deliveryTableStatements(ocode))
            exec(statement);
    }

    // The next record number drawn will be `next`.
    void nextRecordNumber(int next)
    {
        exec(route_ == Route::Postgres ? QStringLiteral("select setval('ledora_rno', %1, false)").arg(next)
                                       : QStringLiteral("update LEDORA_rno set value = %1").arg(next - 1));
    }

    // The statements that open a unit on this route's engine (then "COMMIT" or "ROLLBACK").
    QStringList unitBegin() const
    {
        return route_ == Route::Postgres
            ? QStringList{QStringLiteral("BEGIN"), QStringLiteral("LOCK TABLE ledora IN SHARE ROW EXCLUSIVE MODE")}
            : QStringList{QStringLiteral("BEGIN IMMEDIATE")};
    }

    // Rows as "a|b|c", NULL as "~".
    QStringList rows(const QString& select)
    {
        QSqlQuery query(setup_);
        if (!query.exec(select))
            ADD_FAILURE() << select.toStdString() << ": " << query.lastError().text().toStdString();
        QStringList result;
        while (query.next()) {
            QStringList cells;
            for (int i = 0; i < query.record().count(); ++i)
                cells << (query.isNull(i) ? QStringLiteral("~") : query.value(i).toString());
            result << cells.join(QLatin1Char('|'));
        }
        return result;
    }

    TDataModule2& data()
    {
        if (!data_) {
            data_ = std::make_unique<TDataModule2>();
            data_->UniConnection1.setTraceHook([this](const QString& s, TraceKind kind) {
                if (kind == TraceKind::Statement)
                    statements << s;
                else if (kind == TraceKind::Unit)
                    unitStatements << s;
                else if (kind == TraceKind::Journal)
                    journalStatements << s;
                if (beforeSend)
                    beforeSend(s, kind);
            });
            data_->UniConnection1.setServer(serverAddressOf(host()));
            data_->UniConnection1.setUsername(QStringLiteral("harbotex"));
            data_->UniConnection1.setPassword(QStringLiteral("harbotex"));
            data_->UniConnection1.Open();
        }
        return *data_;
    }

    QString host() const
    {
        if (route_ == Route::Postgres)
            return PgCluster::instance().serverField(pgDatabase_);
        return route_ == Route::Sqlite
            ? QStringLiteral("sqlite:") + dbFile()
            : QStringLiteral("odbc:DRIVER=SQLite3;Database=") + dbFile();
    }

    QString dbFile() const { return dir_.filePath(QStringLiteral("site.db")); }
    QString workRoot() const { return dir_.path(); }

    // The log file of the fixed day, empty when nothing was logged.
    QByteArray logBytes() const
    {
        QFile file(log.fileNameFor(kLogTime.date()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static Route engineOf(Route route)
    {
        switch (route) {
        case Route::SqliteSetBased:
            return Route::Sqlite;
        case Route::OdbcSetBased:
            return Route::Odbc;
        case Route::PostgresSetBased:
            return Route::Postgres;
        default:
            return route;
        }
    }
    static JobRoute wayOf(Route route)
    {
        return engineOf(route) == route ? JobRoute::Statements : JobRoute::SetBased;
    }
    JobRoute jobRoute() const { return jobRoute_; }
    static constexpr int kBatch = 2;

    QStringList statements;
    QStringList unitStatements;  // begin, lock, commit and rollback of units
    QStringList journalStatements;  // reads of the rows a unit changes, for the run's journal
    // Sees each text before it goes to the server; a throw stands for a fault at that point.
    std::function<void(const QString&, TraceKind)> beforeSend;
    EventLog log;
    RecordingProgress progress;

private:
    QString setupName() const { return QStringLiteral("setup-") + dir_.path(); }

    Route route_;  // the engine
    JobRoute jobRoute_;
    QString pgDatabase_;
    QSqlDatabase setup_;
    std::unique_ptr<TDataModule2> data_;
};

// Parameterised tests name and print the route by word; every PostgreSQL test has "postgres" in
// its name (CTest starts the cluster for those).
inline const char* routeName(JobSite::Route route)
{
    switch (route) {
    case JobSite::Route::Sqlite:
        return "sqlite";
    case JobSite::Route::Odbc:
        return "odbc";
    case JobSite::Route::Postgres:
        return "postgres";
    case JobSite::Route::SqliteSetBased:
        return "sqlite_set_based";
    case JobSite::Route::OdbcSetBased:
        return "odbc_set_based";
    case JobSite::Route::PostgresSetBased:
        return "postgres_set_based";
    }
    return "?";
}

// SQLite and PostgreSQL on the statement route, and every engine on the set-based route.
inline auto bothRoutes()
{
    return ::testing::Values(JobSite::Route::Sqlite, JobSite::Route::Postgres, JobSite::Route::SqliteSetBased,
                             JobSite::Route::OdbcSetBased, JobSite::Route::PostgresSetBased);
}

inline void PrintTo(JobSite::Route route, std::ostream* os)
{
    *os << routeName(route);
}

inline std::string routeTestName(const ::testing::TestParamInfo<JobSite::Route>& info)
{
    return routeName(info.param);
}

// The bytes the log holds for these entries, all written at the fixed time.
inline QByteArray logged(const QStringList& entries)
{
    QByteArray bytes;
    for (const QString& entry : entries)
        bytes += kStamp + toAnsi(entry) + "\r\n";
    return bytes;
}

} // namespace ledora::jobtest
