/*
 * Checks a site that lives in an SQLite file and returns at once for any other server. Each check
 * finds the file through chooseProvider with an empty account, which throws first when the file is
 * missing. The calls go in order: checkSiteFileIsThere before connecting, checkSiteFileWritable
 * before a session that writes, then checkSiteTables on the rows of siteTablesStatement().
 */
#include "data/site_file.h"

#include "core/error.h"
#include "data/provider.h"

#include <QDir>
#include <QFileInfo>

namespace ledora {

namespace {

// All three tables are required, matched without regard to case.
const QStringList kSiteTables = {QStringLiteral("ledora"), QStringLiteral("vesk"), QStringLiteral("total")};

bool isSiteFileServer(const QString& server)
{
    // Only the host decides. "SQLite:x.db" also counts, since providerKindOf ignores case.
    return providerKindOf(parseServerAddress(server).host) == ProviderKind::Sqlite;
}

} // namespace

QString siteTablesStatement()
{
    // Lists the table names from sqlite_master; meaningful only on SQLite.
    return QStringLiteral("select name from sqlite_master where type = 'table'");
}

void checkSiteFileIsThere(const QString& server)
{
    if (!isSiteFileServer(server))
        return;
    // The file is known to exist here, so a size of 0 means an empty file.
    const QString path = chooseProvider(server, QString(), QString()).databaseName;
    if (QFileInfo(path).size() == 0)
        throw Error(QStringLiteral("사이트 데이터베이스 파일이 비어 있습니다: %1 (표 ledora가 없는 빈 파일이라 "
                                   "사이트 데이터베이스가 아닙니다)")
                        .arg(QDir::toNativeSeparators(path)));
}

void checkSiteFileWritable(const QString& server)
{
    if (!isSiteFileServer(server))
        return;
    const QFileInfo file(chooseProvider(server, QString(), QString()).databaseName);
    const QFileInfo folder(file.absolutePath());
    // The message names the folder when the file itself is writable, and the file otherwise.
    if (file.isWritable() && folder.isWritable())
        return;
    throw Error(QStringLiteral("사이트 데이터베이스 %1에 쓸 수 없습니다: %2이 읽기 전용입니다. ledora를 바꾸는 작업은 "
                               "쓸 수 있는 사이트에서만 할 수 있습니다. 바꾸지 않고 점검만 하려면 "
                               "'check --report-only'로 실행하십시오")
                    .arg(QDir::toNativeSeparators(file.filePath()),
                         file.isWritable() ? QStringLiteral("폴더 ") + QDir::toNativeSeparators(folder.filePath())
                                           : QStringLiteral("파일")));
}

void checkSiteTables(const QString& server, const QStringList& tables, const QString& failure)
{
    if (!isSiteFileServer(server))
        return;
    const QString shown = QDir::toNativeSeparators(chooseProvider(server, QString(), QString()).databaseName);
    // A non-empty failure text is reported at once and the table list is not looked at.
    if (!failure.isEmpty())
        throw Error(QStringLiteral("사이트 데이터베이스 파일을 읽을 수 없습니다: %1 (%2)").arg(shown, failure));
    QStringList missing;
    // Every missing table is collected before throwing; a file holding only ledora reports "vesk,
    // total".
    for (const QString& table : kSiteTables) {
        if (!tables.contains(table, Qt::CaseInsensitive))
            missing << table;
    }
    if (!missing.isEmpty())
        throw Error(QStringLiteral("사이트 데이터베이스 파일에 사이트의 표가 없습니다: %1 (없는 표: %2)")
                        .arg(shown, missing.join(QStringLiteral(", "))));
}

} // namespace ledora
