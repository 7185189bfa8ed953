/*
 * Builds a reproducible SQLite demo site: a fixed set of customers, deliveries and prices that
 * covers the edge cases, plus random bulk data drawn from one seeded generator. createDemoSite
 * checks the options and the file, then DemoSite::build writes every table inside one transaction.
 * The order of steps matters twice: deliveries must exist before price rows are derived from them,
 * and the generator's draws happen in call order, so reordering the steps changes the data for a
 * given seed. The schema statements are also exported for making an empty site and one customer's
 * delivery table.
 */
#include "demo/demo_site.h"

#include "core/error.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace ledora {

namespace {

// --- schema (kept equal to sql/site-schema.sqlite.sql; a test compares them) ---

const QStringList kTables = {
    QStringLiteral("CREATE TABLE ledora (rno INTEGER, ocode TEXT, code TEXT, cost NUMERIC, vat NUMERIC, "
                   "name TEXT, Tsize TEXT, company TEXT, detailsize TEXT, visible TEXT, ADDITEM TEXT, "
                   "ADDITEMDAY TEXT)"),
    QStringLiteral("CREATE TABLE vesk (ocode TEXT NOT NULL, oname TEXT, io TEXT)"),
    QStringLiteral("CREATE TABLE total (code TEXT NOT NULL, s TEXT, name TEXT, tsize TEXT, company TEXT, "
                   "detailsize TEXT)"),
    QStringLiteral("CREATE TABLE LEDORA_rno (value INTEGER NOT NULL)"),
};
// These are also returned by siteSchemaStatements after kTables, so an empty site gets the same
// indexes as a demo one.
const QStringList kIndexes = {
    QStringLiteral("CREATE INDEX ledora_rno_ix ON ledora (rno)"),
    QStringLiteral("CREATE INDEX ledora_ocode_code_ix ON ledora (ocode, code)"),
    QStringLiteral("CREATE INDEX vesk_ocode_ix ON vesk (ocode)"),
    QStringLiteral("CREATE INDEX total_code_ix ON total (code, s)"),
};

// The customer code goes into the table name as given: code 1001 gives table oh1001. Its seven
// columns match the seven placeholders of the delivery inserts.
QString deliveryTableDdl(const QString& code)
{
    return QStringLiteral("CREATE TABLE oh%1 (ocode TEXT, code TEXT, rno INTEGER, dday TEXT, many NUMERIC, "
                          "onecost NUMERIC, vat NUMERIC)")
        .arg(code);
}

// Two indexes per delivery table, named after it: for code 1001 they are oh1001_ocode_code_ix and
// oh1001_rno_ix.
QStringList deliveryIndexDdl(const QString& code)
{
    return {QStringLiteral("CREATE INDEX oh%1_ocode_code_ix ON oh%1 (ocode, code)").arg(code),
            QStringLiteral("CREATE INDEX oh%1_rno_ix ON oh%1 (rno)").arg(code)};
}

// --- deterministic random numbers, the same on every platform and standard library ---

class Random {
public:
    // All arithmetic is on quint64 and wraps modulo 2^64, so the sequence for a seed does not
    // depend on the platform.
    explicit Random(quint64 seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL) {}
    // Each call advances the state by a fixed step and scrambles it with shifts and multiplies, so
    // the order of calls decides every value drawn.
    quint64 next()
    {
        quint64 z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Returns 0 to n-1 by remainder. An n of 0 or 1 gives 0 without calling next, so such calls do
    // not advance the sequence.
    int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<quint64>(n)); }
    // True when a draw from 0 to 99 falls below p: percent(30) holds for 30 of the 100 outcomes.
    bool percent(int p) { return below(100) < p; }
    // Returns the element at index below(v.size()). v must not be empty, since below(0) gives
    // index 0.
    template <typename T>
    const T& pick(const std::vector<T>& v) { return v[static_cast<std::size_t>(below(static_cast<int>(v.size())))]; }

private:
    quint64 state_;
};

// --- rows ---

struct Item {
    // Kind G marks the master rows that writePrices looks up. price is set only for bulk items and
    // stays 0 for fixed ones.
    QString code, kind, name, tsize, company, detailsize;
    double price = 0;
};

struct Delivery {
    QVariant code; // NULL in one fixed case
    qint64 rno = 0;
    QString dday;
    int many = 1;
    QVariant onecost, vat;
};

// A price row waiting to be written. For bulk rows, rno stays a null QVariant until writePrices
// numbers them; a fixed row with rno 0 stays NULL.
struct PriceRow {
    QVariant rno;
    QString ocode, code;
    double cost = 0, vat = 0;
};

// A number as a bound value; together with null() it gives the two shapes a price column takes.
QVariant num(double v)
{
    return QVariant(v);
}

QVariant null()
{
    return QVariant();
}

// Tax of a unit price: a tenth, to the won's hundredth.
double taxOf(double price)
{
    // Example: taxOf(1234.5) = round(12345) / 100 = 123.45. A negative price gives a negative tax.
    return std::round(price * 10.0) / 100.0;
}

// These are pools drawn from with Random::pick, so changing an entry's position or a list's length
// changes what a seed produces.
const std::vector<QString> kCompanies = {
    QStringLiteral("한국정밀"), QStringLiteral("대성금속"), QStringLiteral("동아베어링"), QStringLiteral("삼화전기"),
    QStringLiteral("세진산업"), QStringLiteral("우진밸브"), QStringLiteral("태광기계"), QStringLiteral("신일테크"),
    QStringLiteral("대림유압"), QStringLiteral("현대공구")};
const std::vector<QString> kKinds = {
    QStringLiteral("볼트"),   QStringLiteral("너트"),   QStringLiteral("와셔"),   QStringLiteral("베어링"),
    QStringLiteral("호스"),   QStringLiteral("밸브"),   QStringLiteral("파이프"), QStringLiteral("케이블"),
    QStringLiteral("스위치"), QStringLiteral("모터"),   QStringLiteral("필터"),   QStringLiteral("펌프"),
    QStringLiteral("기어"),   QStringLiteral("체인"),   QStringLiteral("벨트"),   QStringLiteral("패킹"),
    QStringLiteral("실린더"), QStringLiteral("커플링"), QStringLiteral("브래킷"), QStringLiteral("스프링")};
const std::vector<QString> kNameHeads = {
    QStringLiteral("대한"), QStringLiteral("한빛"), QStringLiteral("새솔"), QStringLiteral("동방"),
    QStringLiteral("우리"), QStringLiteral("미래"), QStringLiteral("태양"), QStringLiteral("청솔"),
    QStringLiteral("금강"), QStringLiteral("백두"), QStringLiteral("한길"), QStringLiteral("나래"),
    QStringLiteral("가온"), QStringLiteral("다온"), QStringLiteral("푸른"), QStringLiteral("서해")};
const std::vector<QString> kNameTails = {
    QStringLiteral("상사"), QStringLiteral("산업"), QStringLiteral("유통"), QStringLiteral("전기"),
    QStringLiteral("건설"), QStringLiteral("기계"), QStringLiteral("설비"), QStringLiteral("상회")};

// --- the fixed cases: customers 1001 to 1007 ---

struct FixedCustomer {
    const char* code;
    const char16_t* name;
    const char* io;
    // false: no delivery table is created for this customer.
    bool table;
};
// Written first, in this order, with codes 1001 to 1007; bulk customers continue from 1008.
const FixedCustomer kFixedCustomers[] = {
    {"1001", u"(주)대한상사", "O", true},  // deleted prices, odd codes, item not in the master
    {"1002", u"O'Neil 상사", "I", true},   // equal highest prices, prices 0 / negative / NULL
    {"1003", u"한빛유통", "O", true},
    {"1004", u"새솔산업", "I", true},
    {"1005", u"동방전기", "X", true},      // not searched, but in a duplicate group
    {"1006", u"우리건설", "O", true},      // empty delivery table
    {"1007", u"미래상회", "X", false},     // not searched, no delivery table
};

// These become rows of total. price is left 0, since bulk deliveries never draw from these items.
// The default kind is G, the kind writePrices takes as master.
std::vector<Item> fixedItems()
{
    const auto item = [](const char* code, const char16_t* name, const char16_t* tsize, const char16_t* company,
                         const char16_t* detail, const char* kind = "G") {
        return Item{QString::fromLatin1(code), QString::fromLatin1(kind), QString::fromUtf16(name),
                    QString::fromUtf16(tsize), QString::fromUtf16(company), QString::fromUtf16(detail), 0};
    };
    return {
        item("10001", u"볼트", u"M8", u"한국정밀", u"M8X20"),
        item("10002", u"너트", u"M8", u"한국정밀", u"M8"),
        item("10003", u"와셔", u"8mm", u"대성금속", u"8X16"),
        item("AB-100", u"베어링", u"6204", u"동아베어링", u"6204ZZ"),
        item("20001", u"1/2' 니플", u"15A", u"우진밸브", u"PT 1/2'"),
        // Two rows of kind G for one code, and a row of another kind.
        item("20002", u"호스", u"20A", u"세진산업", u"20AX10M"),
        item("20002", u"호스(신형)", u"20A", u"세진산업", u"20AX20M"),
        item("20002", u"호스 부품", u"20A", u"세진산업", u"", "P"),
    };
}

struct FixedDelivery {
    const char* ocode;
    const char* code; // nullptr: NULL code
    const char* dday;
    int many;
    double onecost;
    double vat;
    // true: onecost and vat are written as NULL, whatever the numbers say.
    bool nullPrice;
};

// In delivery-number order; the numbers are assigned in this order.
const FixedDelivery kFixedDeliveries[] = {
    {"1001", "10001", "20240103", 10, 1400, 140, false},
    {"1001", "10001", "20240210", 5, 1500, 150, false},
    {"1001", "10002", "20240211", 20, 950, 95, false},
    {"1001", "10003", "20240305", 100, 863.6, 86.36, false}, // price row deleted
    {"1001", "AB-100", "20240306", 2, 12000, 1200, false},
    {"1001", "AB-100 ", "20240307", 1, 12500, 1250, false},  // trailing blank: another code
    {"1001", "ab-100", "20240308", 1, 11000, 1100, false},   // case variant: another code
    {"1001", "99999", "20240309", 3, 2500, 250, false},      // not in the item master
    {"1001", "20001", "20240310", 4, 3200, 320, false},      // quote in the item name
    {"1001", "20002", "20240311", 1, 45000, 4500, false},    // two master rows
    {"1001", nullptr, "20240312", 1, 100, 10, false},         // NULL code
    {"1001", "  ", "20240313", 1, 100, 10, false},            // blank code
    {"1002", "10001", "20240401", 3, 1200, 120, false},
    {"1002", "10001", "20240402", 3, 1500, 150, false},       // first of two equal highest prices
    {"1002", "10001", "20240403", 3, 1500, 160, false},
    {"1002", "10003", "20240404", 9, 0, 0, false},            // no positive price at all
    {"1002", "10003", "20240405", -9, -500, -50, false},
    {"1002", "10003", "20240406", 9, 0, 0, true},
    {"1002", "10002", "20240407", 1, 0, 0, true},             // mixed: NULL, 800, 0
    {"1002", "10002", "20240408", 1, 800, 80, false},
    {"1002", "10002", "20240409", 1, 0, 0, false},
    {"1003", "10001", "20240501", 2, 900, 90, false},
    {"1003", "10002", "20240502", 2, 700, 70, false},
    {"1003", "10003", "20240503", 2, 310, 31, false},
    {"1004", "10001", "20240601", 7, 1100, 110, false},
    {"1004", "10003", "20240602", 7, 300, 30, false},
    {"1004", "10003", "20240603", 7, 320, 32, false},
    {"1005", "10001", "20240701", 1, 1000, 100, false},
};

struct FixedPrice {
    int rno; // 0: NULL
    const char* ocode;
    const char* code;
    double cost, vat;
};
// Rows that share a record number form a duplicate group. The numbers here run from 1 to 5, up to
// kFixedLastRno.
const FixedPrice kFixedPrices[] = {
    {1, "1001", "10001", 1500, 150},
    {2, "1001", "10002", 950, 95},     // group of 2
    {2, "1003", "10001", 900, 90},
    {3, "1001", "AB-100", 12000, 1200}, // group of 3
    {3, "1003", "10002", 700, 70},
    {3, "1004", "10001", 1100, 110},
    {4, "1004", "10003", 300, 30},     // group of 2 on one customer-item pair
    {4, "1004", "10003", 310, 31},
    {0, "1003", "10003", 310, 31},     // NULL record numbers
    {0, "1005", "10001", 1000, 100},
    {5, "1005", "10002", 500, 50},     // group of 2 whose pairs were never delivered
    {5, "1006", "10001", 1000, 100},
};
// Bulk price rows are numbered from the next value, 6.
constexpr int kFixedLastRno = 5;

// --- writing ---

class Writer {
public:
    // Each Writer registers its own Qt connection, named from a process-wide counter
    // (ledora-demo-site-1, -2, ...), so two writers never share a connection name. The atomic
    // keeps the count right across threads.
    explicit Writer(const QString& file)
    {
        static std::atomic<int> counter{0};
        name_ = QStringLiteral("ledora-demo-site-%1").arg(++counter);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(file);
        if (!db.open())
            throw Error(QStringLiteral("데모 사이트 파일을 만들 수 없습니다: %1 (%2)").arg(file, db.lastError().text()));
    }
    // The handle from database() is a temporary that is gone before removeDatabase runs. In
    // createDemoSite, DemoSite and its queries are destroyed before the writer, so nothing still
    // uses the connection when it is removed.
    ~Writer()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

    // Runs a statement without parameters. A failure throws with the statement text, which leaves
    // build without its COMMIT.
    void exec(const QString& statement)
    {
        QSqlQuery q(db());
        if (!q.exec(statement))
            throw Error(statement + QStringLiteral(": ") + q.lastError().text());
    }

    // Prepares a statement once for a loop of run calls; a failure throws naming the statement.
    QSqlQuery prepare(const QString& statement)
    {
        QSqlQuery q(db());
        if (!q.prepare(statement))
            throw Error(statement + QStringLiteral(": ") + q.lastError().text());
        return q;
    }

    // Binds the values to positions 0, 1, 2, ... in the order given, then executes; the number of
    // values must match the statement's placeholders.
    static void run(QSqlQuery& q, std::initializer_list<QVariant> values)
    {
        int i = 0;
        for (const QVariant& v : values)
            q.bindValue(i++, v);
        if (!q.exec())
            throw Error(q.lastQuery() + QStringLiteral(": ") + q.lastError().text());
    }

private:
    QString name_;
};

class DemoSite {
public:
    // options_ is a copy and the generator starts from the seed, so the same options always
    // produce the same rows.
    DemoSite(Writer& w, const DemoSiteOptions& o) : w_(w), options_(o), random_(static_cast<quint64>(o.seed)) {}

    void build()
    {
        // The rollback journal and syncing are turned off for speed. A failed build loses nothing,
        // because createDemoSite deletes the file.
        w_.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
        w_.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        // Every table, row and index goes into this one transaction, which is committed at the
        // end.
        w_.exec(QStringLiteral("BEGIN"));
        for (const QString& s : kTables)
            w_.exec(s);
        // makeItems draws from the generator first. writeCustomers then creates the delivery
        // tables the deliveries need, and writeBulkDeliveries collects the price rows that
        // writePrices numbers.
        makeItems();
        writeCustomers();
        writeFixedDeliveries();
        writeBulkDeliveries();
        writePrices();
        writeItems();
        // Indexes after the rows: building them once is much cheaper than keeping them up to date.
        for (const QString& s : kIndexes)
            w_.exec(s);
        for (const QString& code : deliveryTables_)
            for (const QString& s : deliveryIndexDdl(code))
                w_.exec(s);
        // The counter row holds the highest record number given to a price row: kFixedLastRno when
        // there are no bulk price rows.
        w_.exec(QStringLiteral("INSERT INTO LEDORA_rno (value) VALUES (%1)").arg(lastPriceRno_));
        w_.exec(QStringLiteral("COMMIT"));
    }

private:
    void makeItems()
    {
        items_ = fixedItems();
        // Example: the default 20 customers give 40 + 10 = 50 bulk items, with codes 30001 to
        // 30050.
        const int bulkItems = 40 + options_.customers / 2;
        for (int i = 0; i < bulkItems; ++i) {
            const QString& kind = random_.pick(kKinds);
            // An even size from 4 to 26, shown as M<size> or as <size*5>A, for example M12 or 60A.
            const int size = 4 + 2 * random_.below(12);
            Item it;
            it.code = QString::number(30001 + i);
            it.kind = QStringLiteral("G");
            it.name = kind + (random_.percent(30) ? QStringLiteral(" 고급형") : QString());
            it.tsize = random_.percent(50) ? QStringLiteral("M%1").arg(size) : QStringLiteral("%1A").arg(size * 5);
            it.company = random_.pick(kCompanies);
            it.detailsize = it.tsize + QStringLiteral("X%1").arg(10 * (1 + random_.below(20)));
            // Prices run from 100 to 50090 won in steps of 10; one item in ten gets an extra half
            // won.
            it.price = 10.0 * (10 + random_.below(5000));
            if (random_.percent(10))
                it.price += 0.5;
            // bulkItems_ holds indexes into items_, past the fixed items, for the deliveries to
            // pick from.
            bulkItems_.push_back(static_cast<int>(items_.size()));
            items_.push_back(it);
        }
    }

    void writeItems()
    {
        QSqlQuery q = w_.prepare(QStringLiteral("INSERT INTO total VALUES (?, ?, ?, ?, ?, ?)"));
        for (const Item& it : items_)
            Writer::run(q, {it.code, it.kind, it.name, it.tsize, it.company, it.detailsize});
    }

    void writeCustomers()
    {
        QSqlQuery q = w_.prepare(QStringLiteral("INSERT INTO vesk VALUES (?, ?, ?)"));
        for (const FixedCustomer& c : kFixedCustomers) {
            Writer::run(q, {QString::fromLatin1(c.code), QString::fromUtf16(c.name), QString::fromLatin1(c.io)});
            if (c.table)
                createDeliveryTable(QString::fromLatin1(c.code));
        }
        const int fixed = static_cast<int>(std::size(kFixedCustomers));
        // Bulk customers take the codes after the fixed ones: with 20 customers, 1008 to 1020.
        // Each gets a delivery table and joins bulkCustomers_.
        for (int i = fixed; i < options_.customers; ++i) {
            const QString code = QString::number(1001 + i);
            // io comes from one draw of 0 to 9: 0 to 6 give O, 7 and 8 give I, and 9 gives X,
            // which is 70%, 20% and 10%.
            const int io = random_.below(10);
            const QString name = (random_.percent(40) ? QStringLiteral("(주)") : QString()) +
                                 random_.pick(kNameHeads) + random_.pick(kNameTails);
            Writer::run(q, {code, name, io < 7 ? QStringLiteral("O") : io < 9 ? QStringLiteral("I") : QStringLiteral("X")});
            createDeliveryTable(code);
            bulkCustomers_.push_back(code);
        }
    }

    // The code is remembered so that build can index every delivery table after the rows are in.
    void createDeliveryTable(const QString& code)
    {
        w_.exec(deliveryTableDdl(code));
        deliveryTables_.push_back(code);
    }

    void writeFixedDeliveries()
    {
        // Rows go in out of delivery-number order, so only an "order by rno" finds the first of the
        // equal highest prices.
        std::vector<std::size_t> order(std::size(kFixedDeliveries));
        // The indexes run backwards, 27 down to 0, yet each row's rno is its index plus one, so
        // the number order differs from the insert order.
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = order.size() - 1 - i;
        QString table;
        QSqlQuery q;
        for (std::size_t i : order) {
            const FixedDelivery& d = kFixedDeliveries[i];
            const QString ocode = QString::fromLatin1(d.ocode);
            // The reversed list still keeps each customer's rows together, so a new insert is
            // prepared only when the customer changes.
            if (ocode != table) {
                table = ocode;
                q = w_.prepare(QStringLiteral("INSERT INTO oh%1 VALUES (?, ?, ?, ?, ?, ?, ?)").arg(ocode));
            }
            // A null code pointer writes NULL, while a blank code writes the blanks. nullPrice
            // replaces both price columns with NULL.
            Writer::run(q, {ocode, d.code ? QVariant(QString::fromLatin1(d.code)) : null(),
                            static_cast<qlonglong>(i + 1), QString::fromLatin1(d.dday), d.many,
                            d.nullPrice ? null() : num(d.onecost), d.nullPrice ? null() : num(d.vat)});
        }
        // Bulk deliveries continue the numbering from here: there are 28 fixed rows, so the first
        // bulk row gets 29.
        deliveryRno_ = static_cast<qint64>(std::size(kFixedDeliveries));
    }

    void writeBulkDeliveries()
    {
        // These are the deliveries left for bulk customers. createDemoSite requires at least the
        // fixed count, so the value is not negative there.
        const long long bulk = options_.deliveries - static_cast<long long>(std::size(kFixedDeliveries));
        // With no bulk customer to take them, nothing is written.
        if (bulkCustomers_.empty())
            return;
        // Uneven shares: some customers buy far more than others.
        std::vector<int> weights;
        long long weightSum = 0;
        for (std::size_t i = 0; i < bulkCustomers_.size(); ++i) {
            weights.push_back(1 + random_.below(9));
            weightSum += weights.back();
        }
        std::vector<long long> shares;
        long long given = 0;
        for (int w : weights) {
            // Each share rounds down. Example: bulk 1972 with weights 3 and 5 over a sum of 8
            // gives 739 and 1232, one short.
            shares.push_back(bulk * w / weightSum);
            given += shares.back();
        }
        // The shortfall is dealt out one at a time from the first customer on, wrapping round,
        // until the shares add up to bulk; in the example, the first customer gets 740.
        for (std::size_t i = 0; given < bulk; i = (i + 1) % shares.size(), ++given)
            ++shares[i];

        const QDate first(2022, 1, 1);
        std::vector<QString> days;
        // 1096 consecutive days from the start date, as yyyyMMdd text.
        for (int d = 0; d < 1096; ++d)
            days.push_back(first.addDays(d).toString(QStringLiteral("yyyyMMdd")));

        for (std::size_t c = 0; c < bulkCustomers_.size(); ++c) {
            const QString& ocode = bulkCustomers_[c];
            const long long count = shares[c];
            // The customer's items and its usual price for each.
            const int itemCount = 5 + random_.below(36);
            std::vector<int> mine;
            std::vector<double> usual;
            for (int k = 0; k < itemCount; ++k) {
                mine.push_back(random_.pick(bulkItems_));
                const double base = items_[static_cast<std::size_t>(mine.back())].price;
                // Within 10% of the list price, to 10 won, keeping a list price's half won.
                usual.push_back(std::round(std::floor(base) * (90 + random_.below(21)) / 1000.0) * 10.0 +
                                (base - std::floor(base)));
            }
            // Per slot: the highest positive price delivered and its tax, which become the slot's
            // price row; both stay 0 when no price was positive.
            std::vector<double> highest(mine.size(), 0.0);
            std::vector<double> highestVat(mine.size(), 0.0);
            std::vector<bool> delivered(mine.size(), false);

            QSqlQuery q = w_.prepare(QStringLiteral("INSERT INTO oh%1 VALUES (?, ?, ?, ?, ?, ?, ?)").arg(ocode));
            for (long long n = 0; n < count; ++n) {
                const std::size_t k = static_cast<std::size_t>(random_.below(static_cast<int>(mine.size())));
                const Item& it = items_[static_cast<std::size_t>(mine[k])];
                // The price is up to 30 won below the usual price, in steps of 10.
                double price = usual[k] - 10.0 * random_.below(4);
                QVariant onecost = num(price), vat = num(taxOf(price));
                // One draw of 0 to 999 marks odd rows: 10 in 1000 get price 0, 5 get NULL and 2
                // get a negative price.
                const int odd = random_.below(1000);
                if (odd < 10) {
                    onecost = num(0);
                    vat = num(0);
                } else if (odd < 15) {
                    onecost = null();
                    vat = null();
                } else if (odd < 17) {
                    onecost = num(-price);
                    vat = num(-taxOf(price));
                }
                // isValid skips NULL, and starting from 0 keeps zero and negative prices out of
                // the highest.
                if (onecost.isValid() && onecost.toDouble() > highest[k]) {
                    highest[k] = onecost.toDouble();
                    highestVat[k] = vat.toDouble();
                }
                delivered[k] = true;
                // Spreads the rows over the days in delivery order. Row n of count lands on day n
                // * 1095 / count: the last of 100 rows lands on 99 * 1095 / 100 = 1084.
                const int day = static_cast<int>(n * 1095 / std::max(1LL, count));
                // ++deliveryRno_ numbers rows across all customers in the order written; the
                // quantity is 1 to 50.
                Writer::run(q, {ocode, it.code, static_cast<qlonglong>(++deliveryRno_),
                                days[static_cast<std::size_t>(day)], 1 + random_.below(50), onecost, vat});
            }
            // Most delivered items keep their price row; the rest were deleted by a user.
            std::vector<bool> registered(items_.size(), false);
            // Each item gets at most one price row per customer, from the first of its slots that
            // was delivered and passes the 85% draw. The draw is made only when the first two
            // tests pass, so only then does the generator advance.
            for (std::size_t k = 0; k < mine.size(); ++k) {
                if (!delivered[k] || registered[static_cast<std::size_t>(mine[k])] || random_.percent(15))
                    continue;
                registered[static_cast<std::size_t>(mine[k])] = true;
                bulkPrices_.push_back(PriceRow{QVariant(), ocode, items_[static_cast<std::size_t>(mine[k])].code,
                                               highest[k], highestVat[k]});
            }
        }
    }

    void writePrices()
    {
        QSqlQuery q = w_.prepare(QStringLiteral("INSERT INTO ledora VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // The master row is the first kind-G row of each code: for 20002, the first of its two G
        // rows. A code with none gets NULL item columns.
        QHash<QString, const Item*> master;
        for (const Item& it : items_)
            if (it.kind == QLatin1String("G") && !master.contains(it.code))
                master.insert(it.code, &it);
        const auto write = [&](const PriceRow& p) {
            const Item* item = master.value(p.code, nullptr);
            // Reads one text member through a member pointer, or gives NULL when the code has no
            // master row.
            const auto text = [&](QString Item::*member) { return item ? QVariant(item->*member) : null(); };
            // Every row is written with visible T, ADDITEM 0 and the same ADDITEMDAY.
            Writer::run(q, {p.rno, p.ocode, p.code, num(p.cost), num(p.vat), text(&Item::name), text(&Item::tsize),
                            text(&Item::company), text(&Item::detailsize), QStringLiteral("T"), QStringLiteral("0"),
                            QStringLiteral("20240101")});
        };
        // Fixed rows go first and keep their numbers; an rno of 0 is written as NULL.
        for (const FixedPrice& f : kFixedPrices)
            write(PriceRow{f.rno ? QVariant(f.rno) : null(), QString::fromLatin1(f.ocode), QString::fromLatin1(f.code),
                           f.cost, f.vat});

        // Fresh record numbers, with a duplicate group of 2 about every 150 rows and of 3 every 400.
        qint64 rno = kFixedLastRno;
        for (std::size_t i = 0; i < bulkPrices_.size(); ++i) {
            PriceRow& p = bulkPrices_[i];
            // Example: row 150 takes row 149's number, making a group of 2. Rows 400 and 401 both
            // take row 399's, a group of 3. Row 1200 meets both tests and makes a group of 3. Row
            // 1 also matches i % 400 == 1 and shares row 0's number.
            const bool joinPrevious = i > 0 && (i % 150 == 0 || i % 400 == 0 || i % 400 == 1);
            // A joining row copies the number already given to the previous row, so rows must be
            // numbered in order; only a new number advances rno.
            p.rno = joinPrevious ? bulkPrices_[i - 1].rno : QVariant(static_cast<qlonglong>(++rno));
            write(p);
        }
        // The highest number handed out, for the counter row that build writes.
        lastPriceRno_ = rno;
    }

    Writer& w_;
    DemoSiteOptions options_;
    Random random_;
    std::vector<Item> items_;
    std::vector<int> bulkItems_;
    std::vector<QString> bulkCustomers_;
    std::vector<QString> deliveryTables_;
    std::vector<PriceRow> bulkPrices_;
    qint64 deliveryRno_ = 0;
    qint64 lastPriceRno_ = kFixedLastRno;
};

} // namespace

// Seven fixed customers plus one, so writeBulkDeliveries has at least one bulk customer to receive
// deliveries.
int demoSiteMinimumCustomers()
{
    return static_cast<int>(std::size(kFixedCustomers)) + 1;
}

// The 28 fixed deliveries; fewer would make the bulk count negative.
int demoSiteMinimumDeliveries()
{
    return static_cast<int>(std::size(kFixedDeliveries));
}

void createDemoSite(const QString& file, const DemoSiteOptions& options)
{
    // The checks come before any file is touched, so a refused call leaves the disk as it was.
    if (options.customers < demoSiteMinimumCustomers() || options.deliveries < demoSiteMinimumDeliveries())
        throw Error(QStringLiteral("데모 사이트에는 거래선 %1곳 이상, 납품 %2건 이상이 필요합니다.")
                        .arg(demoSiteMinimumCustomers())
                        .arg(demoSiteMinimumDeliveries()));
    // An existing file is refused rather than opened, since build creates its tables with plain
    // CREATE TABLE.
    if (QFileInfo::exists(file))
        throw Error(QStringLiteral("파일이 이미 있습니다: %1 (데모 사이트는 새 파일에만 만듭니다)").arg(file));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        throw Error(QStringLiteral("SQLite용 Qt 드라이버 QSQLITE가 설치되어 있지 않습니다. "
                                   "Debian에서는 패키지 libqt6sql6-sqlite를 설치하십시오."));
    // On any failure, unwinding destroys the writer, closing its connection, before the catch
    // runs; the partial file is then removed and the error rethrown.
    try {
        Writer writer(file);
        DemoSite(writer, options).build();
    } catch (...) {
        QFile::remove(file);
        throw;
    }
}

QStringList siteSchemaStatements()
{
    // An empty site: the same tables and indexes as build, with the record-number counter at 0.
    return kTables + kIndexes + QStringList{QStringLiteral("INSERT INTO LEDORA_rno (value) VALUES (0)")};
}

QStringList deliveryTableStatements(const QString& customerCode)
{
    // The customer's table comes first, then its two indexes.
    return QStringList{deliveryTableDdl(customerCode)} + deliveryIndexDdl(customerCode);
}

} // namespace ledora
