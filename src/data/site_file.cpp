#include "data/site_file.h"

#include "core/error.h"
#include "data/provider.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace ledora {

namespace {

const QStringList kSiteTables = {QStringLiteral("ledora"), QStringLiteral("vesk"), QStringLiteral("total")};

// The tables of an SQLite file, read on a connection of its own that cannot write.
QStringList tablesOf(const QString& path, QString& failure)
{
    const QString name = QStringLiteral("ledora-site-file-check");
    QStringList tables;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(siteTablesStatement())) {
                while (query.next())
                    tables << query.value(0).toString().toLower();
            } else {
                failure = query.lastError().text().trimmed();
            }
            db.close();
        } else {
            failure = db.lastError().text().trimmed();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return tables;
}

} // namespace

QString siteTablesStatement()
{
    return QStringLiteral("select name from sqlite_master where type = 'table'");
}

bool isSiteFileServer(const QString& server)
{
    return parseServerAddress(server).host.startsWith(QStringLiteral("sqlite:"));
}

void checkSiteFileIsThere(const QString& server)
{
    if (!isSiteFileServer(server))
        return;
    const QString path = chooseProvider(server, QString(), QString()).databaseName;
    if (QFileInfo(path).size() == 0)
        throw Error(QStringLiteral("사이트 데이터베이스 파일이 비어 있습니다: %1 (표 ledora가 없는 빈 파일이라 "
                                   "사이트 데이터베이스가 아닙니다)")
                        .arg(QDir::toNativeSeparators(path)));
}

void checkSiteTables(const QString& server, const QStringList& tables, const QString& failure)
{
    if (!isSiteFileServer(server))
        return;
    const QString shown = QDir::toNativeSeparators(chooseProvider(server, QString(), QString()).databaseName);
    if (!failure.isEmpty())
        throw Error(QStringLiteral("사이트 데이터베이스 파일을 읽을 수 없습니다: %1 (%2)").arg(shown, failure));
    QStringList missing;
    for (const QString& table : kSiteTables) {
        if (!tables.contains(table, Qt::CaseInsensitive))
            missing << table;
    }
    if (!missing.isEmpty())
        throw Error(QStringLiteral("사이트 데이터베이스 파일에 사이트의 표가 없습니다: %1 (없는 표: %2)")
                        .arg(shown, missing.join(QStringLiteral(", "))));
}

void checkSiteFile(const QString& server)
{
    checkSiteFileIsThere(server);
    if (!isSiteFileServer(server))
        return;
    QString failure;
    const QStringList tables = tablesOf(chooseProvider(server, QString(), QString()).databaseName, failure);
    checkSiteTables(server, tables, failure);
}

} // namespace ledora
