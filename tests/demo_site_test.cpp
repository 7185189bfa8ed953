/*
 * Builds one demo site with default options per suite and checks its contents with plain SQL
 * through Qt's SQLite driver. The checks cover table sizes, duplicate record-number groups, the
 * sequence row, delivery tables per searched customer, awkward codes and prices, Hangul names and
 * quotes, and a schema matching the shipped one. Site wraps a private named connection whose
 * column method returns first-column values, and value, number and shape all build on it. The
 * DemoSiteFile tests make their own files and compare SHA-256 digests to check that a seed fixes
 * the bytes, that an existing file is left as it was, and that too few customers are refused.
 */
#include "core/error.h"
#include "demo/demo_site.h"
#include "site_db.h"

#include <QCryptographicHash>
#include <QSqlRecord>
#include <QTemporaryDir>

using namespace ledora;
using namespace ledora::test;

namespace {

// Reads a demo site through its own connection; each query returns the first column of its rows.
class Site {
public:
    // Each object registers its connection under a fresh UUID name, so several Site objects can be
    // open at once, as the schema test does with three.
    explicit Site(const QString& path) : name_(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.open();
    }
    ~Site() { QSqlDatabase::removeDatabase(name_); }

    QStringList column(const QString& statement) const
    {
        QSqlQuery q(QSqlDatabase::database(name_));
        // A failing statement throws with the statement and the driver's error text, so a typo
        // fails the test instead of reading as no rows.
        if (!q.exec(statement))
            throw std::runtime_error((statement + QStringLiteral(": ") + q.lastError().text()).toStdString());
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QString value(const QString& statement) const
    {
        const QStringList c = column(statement);
        // With no rows the result is an empty QString, which number turns into 0.
        return c.isEmpty() ? QString() : c.first();
    }
    long long number(const QString& statement) const { return value(statement).toLongLong(); }

    // The shape of the database: objects, and each table's columns with their types.
    QStringList shape() const
    {
        // Each object becomes one line, sorted by name, such as "index oh1001_rno_ix on oh1001".
        // Each table then adds "table.column type" lines in column order, such as "oh1001.rno
        // INTEGER".
        QStringList out = column(QStringLiteral(
            "SELECT type || ' ' || name || ' on ' || tbl_name FROM sqlite_master ORDER BY name"));
        for (const QString& table :
             column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")))
            out += column(QStringLiteral("SELECT '%1.' || name || ' ' || type FROM pragma_table_info('%1')").arg(table));
        return out;
    }

private:
    QString name_;
};

class DemoSite : public ::testing::Test {
protected:
    // The site file and its reader are made once and shared by every DemoSite test. Teardown
    // deletes the reader before the directory holding its file.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        createDemoSite(dir->filePath(QStringLiteral("site.db")), DemoSiteOptions{});
        site = new Site(dir->filePath(QStringLiteral("site.db")));
    }
    static void TearDownTestSuite()
    {
        delete site;
        delete dir;
    }
    static QTemporaryDir* dir;
    static Site* site;
};
QTemporaryDir* DemoSite::dir = nullptr;
Site* DemoSite::site = nullptr;

QByteArray digest(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

TEST_F(DemoSite, HasTheSizesAsked)
{
    // Default options give 20 customers. Deliveries are counted across every table whose name
    // starts with oh and must total 2000.
    EXPECT_EQ(site->number(QStringLiteral("SELECT count(*) FROM vesk")), 20);
    long long deliveries = 0;
    for (const QString& t : site->column(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'oh%'")))
        deliveries += site->number(QStringLiteral("SELECT count(*) FROM %1").arg(t));
    EXPECT_EQ(deliveries, 2000);
}

TEST_F(DemoSite, HasDuplicateGroupsOfEveryKind)
{
    // These are the sizes of each record-number group with more than one row; both a pair and a
    // triple must occur.
    const QStringList sizes = site->column(QStringLiteral(
        "SELECT count(*) FROM ledora WHERE rno IS NOT NULL GROUP BY rno HAVING count(*) > 1"));
    EXPECT_TRUE(sizes.contains(QStringLiteral("2")));
    EXPECT_TRUE(sizes.contains(QStringLiteral("3")));
    // Two rows of one group on one customer-item pair.
    EXPECT_GE(site->number(QStringLiteral(
                  "SELECT count(*) FROM (SELECT rno FROM ledora WHERE rno IS NOT NULL GROUP BY rno, ocode, code "
                  "HAVING count(*) > 1)")),
              1);
    // At least two rows without a record number must also be present.
    EXPECT_GE(site->number(QStringLiteral("SELECT count(*) FROM ledora WHERE rno IS NULL")), 2);
}

TEST_F(DemoSite, SequenceStartsAboveEveryRecordNumber)
{
    EXPECT_EQ(site->number(QStringLiteral("SELECT count(*) FROM LEDORA_rno")), 1);
    // There must be exactly one sequence row, and its value must be at least the highest rno.
    EXPECT_GE(site->number(QStringLiteral("SELECT value FROM LEDORA_rno")),
              site->number(QStringLiteral("SELECT max(rno) FROM ledora")));
}

TEST_F(DemoSite, SearchedCustomersHaveDeliveryTables)
{
    for (const QString& code : site->column(QStringLiteral("SELECT ocode FROM vesk WHERE io IN ('O','I')")))
        EXPECT_EQ(site->number(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                              "name = 'oh%1'").arg(code)),
                  1)
            << code.toStdString();
    EXPECT_GE(site->number(QStringLiteral("SELECT count(*) FROM vesk WHERE io NOT IN ('O','I')")), 1);
}

TEST_F(DemoSite, HasTheOddDeliveriesTheJobsMeet)
{
    // Delivered codes without a price row, some missing from the item master.
    EXPECT_GE(site->number(QStringLiteral(
                  "SELECT count(*) FROM oh1001 d WHERE NOT EXISTS (SELECT 1 FROM ledora l WHERE l.ocode = d.ocode "
                  "AND l.code = d.code)")),
              3);
    EXPECT_GE(site->number(QStringLiteral(
                  "SELECT count(*) FROM oh1001 d WHERE d.code <> '' AND trim(d.code) <> '' AND NOT EXISTS "
                  "(SELECT 1 FROM total t WHERE t.code = d.code AND t.s = 'G')")),
              1);
    // Codes that differ only by trailing blanks or case, and blank or NULL codes.
    EXPECT_GE(site->number(QStringLiteral(
                  "SELECT count(DISTINCT code) FROM oh1001 WHERE upper(rtrim(code)) = 'AB-100'")),
              3);
    EXPECT_GE(site->number(QStringLiteral("SELECT count(*) FROM oh1001 WHERE code IS NULL OR trim(code) = ''")), 2);
    // Prices 0, negative and NULL, and a code with nothing above 0.
    EXPECT_GE(site->number(QStringLiteral("SELECT count(*) FROM oh1002 WHERE onecost = 0")), 1);
    EXPECT_GE(site->number(QStringLiteral("SELECT count(*) FROM oh1002 WHERE onecost < 0")), 1);
    EXPECT_GE(site->number(QStringLiteral("SELECT count(*) FROM oh1002 WHERE onecost IS NULL")), 1);
    // A code qualifies when its highest price, with NULL counted as 0, is 0 or less.
    EXPECT_GE(site->number(QStringLiteral(
                  "SELECT count(*) FROM (SELECT code FROM oh1002 GROUP BY code HAVING max(ifnull(onecost, 0)) <= 0)")),
              1);
    // Equal highest prices with different taxes, stored out of rno order.
    EXPECT_EQ(site->column(QStringLiteral(
                  "SELECT vat FROM oh1002 WHERE code = '10001' AND onecost = (SELECT max(onecost) FROM oh1002 "
                  "WHERE code = '10001') ORDER BY rno")),
              QStringList({QStringLiteral("150"), QStringLiteral("160")}));
    // The unordered select returns the rows in a different order from the rno-ordered one, so
    // storage order differs from rno order.
    EXPECT_NE(site->column(QStringLiteral("SELECT rno FROM oh1002 WHERE code = '10001'")),
              site->column(QStringLiteral("SELECT rno FROM oh1002 WHERE code = '10001' ORDER BY rno")));
}

TEST_F(DemoSite, HasKoreanNamesAndQuotes)
{
    // The doubled quote inside the LIKE pattern is SQL's escape for one apostrophe, so these count
    // names that hold a quote.
    EXPECT_GE(site->number(QStringLiteral("SELECT count(*) FROM vesk WHERE oname LIKE '%''%'")), 1);
    EXPECT_GE(site->number(QStringLiteral("SELECT count(*) FROM total WHERE name LIKE '%''%'")), 1);
    // At least two rows of total must carry a code that occurs more than once among the s = 'G'
    // rows.
    EXPECT_GE(site->number(QStringLiteral("SELECT count(*) FROM total WHERE code IN "
                                          "(SELECT code FROM total WHERE s = 'G' GROUP BY code HAVING count(*) > 1)")),
              2);
    for (const QString& name : site->column(QStringLiteral("SELECT oname FROM vesk")) +
                                   site->column(QStringLiteral("SELECT name FROM total")))
        EXPECT_TRUE(std::any_of(name.begin(), name.end(),
                                [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; }))
            << name.toStdString();
}

TEST_F(DemoSite, SchemaIsTheShippedSchema)
{
    const QString shipped = dir->filePath(QStringLiteral("shipped.db"));
    // The shipped layout of one delivery table, written out by hand: its columns and two indexes.
    makeSite(shipped, {QStringLiteral("CREATE TABLE oh1001 (ocode TEXT, code TEXT, rno INTEGER, dday TEXT, "
                                      "many NUMERIC, onecost NUMERIC, vat NUMERIC)"),
                       QStringLiteral("CREATE INDEX oh1001_ocode_code_ix ON oh1001 (ocode, code)"),
                       QStringLiteral("CREATE INDEX oh1001_rno_ix ON oh1001 (rno)")});
    const QString made = dir->filePath(QStringLiteral("made.db"));
    runOnFile(made, siteSchemaStatements() + deliveryTableStatements(QStringLiteral("1001")));
    EXPECT_EQ(Site(made).shape(), Site(shipped).shape());

    QStringList demo = site->shape();
    // Lines that mention oh but not oh1001 are dropped. This removes the other delivery tables
    // with their indexes and columns, so the demo can be compared with a one-table schema.
    demo.erase(std::remove_if(demo.begin(), demo.end(),
                              [](const QString& s) {
                                  return s.contains(QLatin1String("oh")) && !s.contains(QLatin1String("oh1001"));
                              }),
               demo.end());
    EXPECT_EQ(demo, Site(shipped).shape());
}

TEST(DemoSiteFile, SameSeedSameFileAndNoOverwrite)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.db"));
    const QString b = dir.filePath(QStringLiteral("b.db"));
    const QString c = dir.filePath(QStringLiteral("c.db"));
    DemoSiteOptions options;
    options.customers = 10;
    options.deliveries = 300;
    options.seed = 7;
    // a and b share seed 7, and c differs only by seed 8. Equal digests mean the files are
    // byte-identical.
    createDemoSite(a, options);
    createDemoSite(b, options);
    options.seed = 8;
    createDemoSite(c, options);
    EXPECT_EQ(digest(a), digest(b));
    EXPECT_NE(digest(a), digest(c));

    const QByteArray before = digest(a);
    // Creating over an existing file throws Error, and the file's bytes stay as they were.
    EXPECT_THROW(createDemoSite(a, options), Error);
    EXPECT_EQ(digest(a), before);
}

TEST(DemoSiteFile, TooSmallIsRefusedAndLeavesNoFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("small.db"));
    DemoSiteOptions options;
    // One customer below the minimum must be refused and must leave no file behind.
    options.customers = demoSiteMinimumCustomers() - 1;
    EXPECT_THROW(createDemoSite(file, options), Error);
    EXPECT_FALSE(QFile::exists(file));
}
