/*
 * Runs the program's demo-site command against sites that already exist and compares them with a
 * file made directly by createDemoSite. One test fills SQLite site files. A fill of an empty site
 * must match the reference row for row, a repeat is refused, and a site holding its own delivery
 * table is refused with the fill's new tables removed. The other fills a fresh PostgreSQL database
 * from a shared cluster, runs the check and register jobs on it, and reads the session's
 * application name through the data module.
 */
#include "data/data_module.h"
#include "data/provider.h"
#include "demo/demo_site.h"
#include "pg_cluster.h"
#include "program_run.h"
#include "site_db.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ledora {
namespace {

using test::Outcome;
using test::runProgram;

// Every row of the demo's tables, per table, in one order.
QStringList demoRows(const std::function<QStringList(const QString&)>& rows)
{
    // Rows are fetched through the callback, so one comparison serves any site. Each table
    // contributes a "name: count" line followed by its rows sorted, so storage order never makes
    // two equal sites differ.
    QStringList all;
    for (const QString& table : {QStringLiteral("ledora"), QStringLiteral("vesk"), QStringLiteral("total"),
                                 QStringLiteral("oh1001"), QStringLiteral("oh1002"), QStringLiteral("oh1020")}) {
        QStringList some = rows(QStringLiteral("select * from %1").arg(table));
        some.sort();
        all << table + QStringLiteral(": ") + QString::number(some.size()) << some;
    }
    return all;
}

// A site of one's own, empty but for its schema, gets the demo's rows as a new file would have them,
// and a sequence past them. A site with rows is refused; tables the fill made go again when it fails,
// tables that were there stay.
TEST(DemoSiteServer, FillsAnEmptySiteAsTheDemoFileAndNothingElse)
{
    QTemporaryDir dir;
    const QString reference = dir.filePath(QStringLiteral("reference.db"));
    createDemoSite(reference, DemoSiteOptions{});
    const QString site = dir.filePath(QStringLiteral("site.db"));
    test::makeSite(site, {});
    const QStringList fill
        = {QStringLiteral("demo-site"), QStringLiteral("--server"), QStringLiteral("sqlite:") + site};

    const Outcome filled = runProgram(fill);
    ASSERT_EQ(filled.exitCode, 0) << filled.err.toStdString();
    // Binds a file name into the per-statement query function that demoRows expects.
    const auto rowsOf
        = [](const QString& file) { return [file](const QString& select) { return test::rowsOnFile(file, select); }; };
    const QStringList rows = demoRows(rowsOf(site));
    // On a mismatch only the first three lines are printed: the ledora count line and its first
    // two rows.
    EXPECT_TRUE(rows == demoRows(rowsOf(reference))) << rows.mid(0, 3).join('\n').toStdString();
    // The sequence value must lie strictly above the highest rno the fill wrote.
    EXPECT_GT(test::rowsOnFile(site, QStringLiteral("select value from LEDORA_rno")).value(0).toInt(),
              test::rowsOnFile(site, QStringLiteral("select max(rno) from ledora")).value(0).toInt());

    // A second fill finds ledora holding rows, so it exits with 1 and must leave every table as
    // the first fill left it.
    const Outcome again = runProgram(fill);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("ledora 테이블이 비어 있지 않습니다"))) << again.err.toStdString();
    EXPECT_TRUE(demoRows(rowsOf(site)) == rows);

    // A delivery table of the site's own stops the fill; the tables made before it go, it stays.
    const QString other = dir.filePath(QStringLiteral("other.db"));
    // This site has its own delivery table oh1010 with one row. The refused fill must leave oh1010
    // as the only oh table and keep its row. vesk must still exist and still be empty.
    test::makeSite(other,
                   deliveryTableStatements(QStringLiteral("1010"))
                       << QStringLiteral("insert into oh1010 (ocode, code) values ('1010', 'mine')"));
    const Outcome refused
        = runProgram({QStringLiteral("demo-site"), QStringLiteral("--server"), QStringLiteral("sqlite:") + other});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QLatin1String("oh1010"))) << refused.err.toStdString();
    EXPECT_EQ(test::rowsOnFile(
                  other, QStringLiteral("select name from sqlite_master where type = 'table' and name like 'oh%'")),
              QStringList{QStringLiteral("oh1010")});
    EXPECT_EQ(test::rowsOnFile(other, QStringLiteral("select code from oh1010")), QStringList{QStringLiteral("mine")});
    EXPECT_EQ(test::rowsOnFile(other, QStringLiteral("select count(*) from vesk")), QStringList{QStringLiteral("0")});
}

// The same on PostgreSQL through psqlODBC: the jobs then run on it. Our sessions carry the program's
// name, for a DBA to tell them from others.
TEST(PostgresDemoSite, FillsASiteOfOnesOwnAndSessionsCarryTheProgramsName)
{
    test::PgCluster& cluster = test::PgCluster::instance();
    const QString database = cluster.createSite();
    // The guard drops the database on every exit from the test, including an ASSERT that returns
    // early.
    const auto drop = qScopeGuard([&] { cluster.dropDatabase(database); });
    const QString server = cluster.serverField(database);
    QTemporaryDir work;

    const Outcome filled = runProgram({QStringLiteral("demo-site"), QStringLiteral("--server"), server});
    ASSERT_EQ(filled.exitCode, 0) << filled.err.toStdString();
    EXPECT_EQ(cluster.rows(database, QStringLiteral("select count(*) from vesk")), QStringList{QStringLiteral("20")});
    EXPECT_EQ(cluster.rows(database, QStringLiteral("select count(*) from oh1010")),
              QStringList{QStringLiteral("160")});
    const QString reference = work.filePath(QStringLiteral("reference.db"));
    createDemoSite(reference, DemoSiteOptions{});
    // Only the row count and the count of distinct record numbers are compared with the reference
    // file, not the rows themselves.
    EXPECT_EQ(cluster.rows(database, QStringLiteral("select count(*), count(distinct rno) from ledora")),
              test::rowsOnFile(reference, QStringLiteral("select count(*), count(distinct rno) from ledora")));
    for (const char* job : {"check", "register"}) {
        const Outcome run = runProgram({QLatin1String(job), QStringLiteral("--server"), server,
                                        QStringLiteral("--work-root"), work.path(), QStringLiteral("--quiet")});
        EXPECT_EQ(run.exitCode, 0) << job << run.err.toStdString();
    }
    // After both jobs, no record number may be shared by two customer-item pairs. The '|' keeps
    // pairs such as ('1','23') and ('12','3') from joining into the same text.
    EXPECT_EQ(cluster.rows(database,
                           QStringLiteral("select count(*) from (select rno from ledora where rno is not null "
                                          "group by rno having count(distinct ocode || '|' || code) > 1) d")),
              QStringList{QStringLiteral("0")});

    // A separate connection with the fixed account asks PostgreSQL for the application_name of its
    // own backend.
    TDataModule2 data;
    data.UniConnection1.setServer(serverAddressOf(server));
    data.UniConnection1.setUsername(QStringLiteral("harbotex"));
    data.UniConnection1.setPassword(QStringLiteral("harbotex"));
    data.UniConnection1.Open();
    UniQuery& query = data.UniQuery1;
    query.SQL.Add(QStringLiteral("select application_name as app from pg_stat_activity where pid = pg_backend_pid()"));
    query.Open();
    EXPECT_EQ(query.FieldByName(QStringLiteral("app")).AsString(), QStringLiteral("ledora_autosave"));
}

} // namespace
} // namespace ledora
