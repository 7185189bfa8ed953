#pragma once

// A small site database in a temporary folder for the job tests: the site schema, a few rows per
// test, a connected data module whose statements are recorded, a log with a fixed clock and a
// progress sink that remembers what it was told.

#include "qt_print.h"

#include "core/ansi_codec.h"
#include "data/data_module.h"
#include "data/demo_site.h"
#include "jobs/progress_sink.h"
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
#include <gtest/gtest.h>

namespace ledora::jobtest {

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
    enum class Route { Sqlite, Odbc };

    explicit JobSite(Route route = Route::Sqlite)
        : log(dir_.path(), [] { return kLogTime; }), route_(route)
    {
        EXPECT_TRUE(dir_.isValid());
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
    void nextRecordNumber(int next) { exec(QStringLiteral("update LEDORA_rno set value = %1").arg(next - 1)); }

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
                (kind == TraceKind::Statement ? statements
                 : kind == TraceKind::Unit    ? unitStatements
                                              : journalStatements) << s;
                if (beforeSend)
                    beforeSend(s, kind);
            });
            data_->UniConnection1.setServer(host() + QStringLiteral(":1521:orcl"));
            data_->UniConnection1.setUsername(QStringLiteral("harbotex"));
            data_->UniConnection1.setPassword(QStringLiteral("harbotex"));
            data_->UniConnection1.Open();
        }
        return *data_;
    }

    QString host() const
    {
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

    QStringList statements;
    QStringList unitStatements;  // begin, lock, commit and rollback of units
    QStringList journalStatements;  // reads of the rows a unit changes, for the run's journal
    // Sees each text before it goes to the server; a throw stands for a fault at that point.
    std::function<void(const QString&, TraceKind)> beforeSend;
    EventLog log;
    RecordingProgress progress;

private:
    QString setupName() const { return QStringLiteral("setup-") + dir_.path(); }

    Route route_;
    QSqlDatabase setup_;
    std::unique_ptr<TDataModule2> data_;
};

// The bytes the log holds for these entries, all written at the fixed time.
inline QByteArray logged(const QStringList& entries)
{
    QByteArray bytes;
    for (const QString& entry : entries)
        bytes += kStamp + toAnsi(entry) + "\r\n";
    return bytes;
}

} // namespace ledora::jobtest
