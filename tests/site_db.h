#pragma once

// Small SQLite site databases for the data tests, made with the shipped SQLite schema.

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>
#include <gtest/gtest.h>

namespace ledora::test {

// The schema file's statements: comment lines dropped, split at the ';' that ends a line.
inline QStringList schemaFileStatements(const QString& fileName)
{
    QFile file(QStringLiteral(LEDORA_SQL_DIR "/") + fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + fileName.toStdString());
    QStringList statements;
    QString current;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        current += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            statements << current.trimmed().chopped(1);
            current.clear();
        }
    }
    return statements;
}

// Runs statements on an SQLite file outside the program's own connection.
inline void runOnFile(const QString& path, const QStringList& statements)
{
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA synchronous = OFF")); // a test file needs no durability
        for (const QString& s : statements)
            ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

// One text per result row of a select on an SQLite file, columns joined by '|', NULL as '~'.
inline QStringList rowsOnFile(const QString& path, const QString& select)
{
    const QString name = QUuid::createUuid().toString();
    QStringList result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(select)) << select.toStdString() << ": " << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.isNull(i) ? QStringLiteral("~") : q.value(i).toString());
            result << cells.join(QLatin1Char('|'));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// A site with the schema and the given rows.
inline void makeSite(const QString& path, const QStringList& statements)
{
    runOnFile(path, schemaFileStatements(QStringLiteral("site-schema.sqlite.sql")) + statements);
}

} // namespace ledora::test
