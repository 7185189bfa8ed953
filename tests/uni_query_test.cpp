/*
 * Checks the query layer the jobs run on: statements built line by line into a UniQuery, its
 * cursor and field reads, its error messages, record-number draws, connection settings and units
 * of work. Each QueryRoute test gets a fresh site file filled with kRows and a TDataModule2
 * connected to the route's server address. A trace hook on that connection collects every
 * Statement-kind trace into traced. The open, exec and setStatementLines helpers each clear the
 * query's text before adding the given lines, so the statement sent is exactly those lines joined
 * by newlines, as the trace test expects. The UniConnection and UnitLock tests build their own
 * files or modules instead of using the fixture.
 */
#include "core/error.h"
#include "data/provider.h"
#include "data/record_number.h"
#include "data/unit_of_work.h"
#include "data/sql_text.h"
#include "error_message.h"
#include "query_routes.h"
#include "site_db.h"

using namespace ledora;
using namespace ledora::test;

namespace {


// A few price rows (rno 2 twice, one row with NULLs), one customer's deliveries with a value beyond
// 32 bits, and the sequence at 10.
const QStringList kRows = {
    QStringLiteral("INSERT INTO ledora (rno, ocode, code, cost, vat, name, Tsize) VALUES "
                   "(1, '1001', '10001', 1500, 150, '볼트', 'M8'), "
                   "(2, '1001', '10002', 950, 95, '너트', 'M8'), "
                   "(2, '1002', '10001', 1234.5, 86.36, '볼트', 'M8'), "
                   "(3, '1002', '10003', NULL, NULL, NULL, NULL)"),
    QStringLiteral("INSERT INTO vesk (ocode, oname, io) VALUES ('1001', '대한상사', 'O')"),
    QStringLiteral("CREATE TABLE oh1001 (ocode TEXT, code TEXT, rno INTEGER, dday TEXT, many NUMERIC, "
                   "onecost NUMERIC, vat NUMERIC)"),
    QStringLiteral("INSERT INTO oh1001 VALUES ('1001', '10001', 7, '20240105', 3, 14.5, 5000000000), "
                   "('1001', '10001', 8, '20240106', 2, 12.5, 1.25)"),
    QStringLiteral("UPDATE LEDORA_rno SET value = 10"),
};

} // namespace

namespace ledora::test {

// Runs before each route test. A temporary directory that failed stops the test. makeSite fills
// the new file before the module connects, so every test starts from the same rows: four ledora
// rows, one vesk row, two oh1001 rows and the sequence at 10.
void QueryRoute::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    file = dir.filePath(QStringLiteral("site.db"));
    makeSite(file, kRows);
    data = std::make_unique<TDataModule2>();
    // The route turns the file path into the server address; the SQLite route below gives sqlite:
    // followed by the path.
    data->UniConnection1.setServer(GetParam().server(file));
    data->UniConnection1.setUsername(QStringLiteral("ledora"));
    data->UniConnection1.setPassword(QStringLiteral("ledora"));
    // Only Statement traces are kept and traces of other kinds are dropped, so the exact lists the
    // tests compare hold only what the queries sent.
    data->UniConnection1.setTraceHook([this](const QString& s, TraceKind kind) {
        if (kind == TraceKind::Statement)
            traced << s;
    });
    data->UniConnection1.Open();
}

// Clearing first matters: without it the lines would be added after the previous text, and the
// query would run the longer statement.
void QueryRoute::open(UniQuery& query, const QStringList& lines)
{
    query.SQL.Clear();
    for (const QString& line : lines)
        query.SQL.Add(line);
    query.Open();
}

// Fills the text without running it, so a test can call keepOnly between setting the statement and
// Open.
void QueryRoute::setStatementLines(UniQuery& query, const QStringList& lines)
{
    query.SQL.Clear();
    for (const QString& line : lines)
        query.SQL.Add(line);
}

// Fills the text the same way as open, but runs it with ExecSQL, which leaves the query closed.
void QueryRoute::exec(UniQuery& query, const QStringList& lines)
{
    query.SQL.Clear();
    for (const QString& line : lines)
        query.SQL.Add(line);
    query.ExecSQL();
}

} // namespace ledora::test

// The select, the update and the select that the draw sends each reach the hook once. Each arrives
// with its lines joined by newlines and its values exactly as written; the draw shows up as its
// select from DUAL.
TEST_P(QueryRoute, TraceSeesEachStatementOnceAsBuilt)
{
    open(data->UniQuery2, {QStringLiteral("select * from ledora"), QStringLiteral("where rno = '2'")});
    exec(data->UniQuery4, {QStringLiteral("update ledora set rno = '20',cost = '1500',vat = '150'"),
                           QStringLiteral("where ocode = '1001' and code = '10002'")});
    LEDORA_sequence(*data);
    EXPECT_EQ(traced, QStringList({QStringLiteral("select * from ledora\nwhere rno = '2'"),
                                   QStringLiteral("update ledora set rno = '20',cost = '1500',vat = '150'\n"
                                                  "where ocode = '1001' and code = '10002'"),
                                   QStringLiteral("select LEDORA_rno.nextval mDATA from DUAL")}));
}

// Clearing the text closes the query and sets Eof. A column of the old statement is then an error
// naming the query. Adding a line to an open query's text closes it too, and the next Open runs
// the longer text. Both counts are 2 because both oh1001 rows have code 10001.
TEST_P(QueryRoute, NewTextClosesAndTheNextOpenRunsIt)
{
    UniQuery& q = data->UniQuery3;
    open(q, {QStringLiteral("select * from vesk"), QStringLiteral("where ocode = '1001'")});
    while (!q.Eof())
        q.Next();
    EXPECT_EQ(q.FieldByName(QStringLiteral("oname")).AsString(), QStringLiteral("대한상사")); // last row stays

    // Clearing alone is enough to close the query; no Close call comes before it.
    q.SQL.Clear();
    EXPECT_FALSE(q.Active());
    EXPECT_TRUE(q.Eof());
    q.SQL.Add(QStringLiteral("select count(*) as finddata from oh1001"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("finddata")).AsInteger(), 2);
    EXPECT_EQ(messageOf([&] { q.FieldByName(QStringLiteral("oname")); }),
              QStringLiteral("UniQuery3: Field 'oname' not found"));

    q.SQL.Add(QStringLiteral("where code = '10001'"));
    EXPECT_FALSE(q.Active());
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("finddata")).AsInteger(), 2);
}

// Each pass moves the current row to rno 100+step with cost 1 and inserts a new row with rno 0.
// The loop still sees the four rows in the rno order and with the costs they had at Open, and it
// stops after four.
TEST_P(QueryRoute, LoopSeesRowsAsTheyWereAtOpen)
{
    UniQuery& loop = data->UniQuery2;
    open(loop, {QStringLiteral("select * from ledora"), QStringLiteral("order by rno")});
    QStringList seen;
    int step = 0;
    while (!loop.Eof()) {
        const QString code = loop.FieldByName(QStringLiteral("code")).AsString();
        const QString ocode = loop.FieldByName(QStringLiteral("ocode")).AsString();
        seen << loop.FieldByName(QStringLiteral("rno")).AsString() + QLatin1Char('/') + ocode + QLatin1Char('/') +
                    code + QLatin1Char('/') + loop.FieldByName(QStringLiteral("cost")).AsString();
        // Move the current row behind the others and add a new one in front, as a repair would.
        exec(data->UniQuery4, {QStringLiteral("update ledora set rno = '%1',cost = '1'").arg(100 + step),
                               QStringLiteral("where ocode = '%1' and code = '%2'").arg(ocode, code)});
        exec(data->UniQuery3, {QStringLiteral("insert into LEDORA"), QStringLiteral("(rno,ocode,code)"),
                               QStringLiteral(" values"), QStringLiteral("(0,'9999','%1')").arg(step)});
        ++step;
        loop.Next();
    }
    // The driver writes the fractional cost with the locale's decimal separator, so the expected
    // text swaps the point for it.
    const QString cost = QStringLiteral("1234.5").replace(QLatin1Char('.'), decimalSeparator());
    EXPECT_EQ(seen, QStringList({QStringLiteral("1/1001/10001/1500"), QStringLiteral("2/1001/10002/950"),
                                 QStringLiteral("2/1002/10001/") + cost, QStringLiteral("3/1002/10003/")}));

    // Four original rows plus four inserted ones give 8; the moved rows were changed, not added.
    open(data->UniQuery1, {QStringLiteral("select count(*) as cnt from ledora")});
    EXPECT_EQ(data->UniQuery1.FieldByName(QStringLiteral("cnt")).AsInteger(), 8);
}

// The column Tsize and the alias cnt are both found whatever case the caller writes. Only rno 2
// has two rows, so the HAVING query gives one row and Next reaches Eof.
TEST_P(QueryRoute, ColumnsMatchWithoutRegardToCase)
{
    UniQuery& q = data->UniQuery2;
    open(q, {QStringLiteral("select * from ledora"), QStringLiteral("where rno = '1'")});
    for (const char* name : {"Tsize", "TSIZE", "tsize", "tSiZe"})
        EXPECT_EQ(q.FieldByName(QString::fromLatin1(name)).AsString(), QStringLiteral("M8")) << name;
    open(q, {QStringLiteral("SELECT rno, count(*) as cnt  FROM ledora"), QStringLiteral("GROUP BY rno"),
             QStringLiteral("HAVING count(*) > 1")});
    EXPECT_EQ(q.FieldByName(QStringLiteral("CNT")).AsInteger(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Rno")).AsString(), QStringLiteral("2"));
    q.Next();
    EXPECT_TRUE(q.Eof());
}

// Every NULL column reads as null, as empty text and as zero for both float and integer. A query
// that found no row reads its fields as empty text rather than failing.
TEST_P(QueryRoute, NullsReadAsEmptyTextAndZero)
{
    UniQuery& q = data->UniQuery2;
    open(q, {QStringLiteral("select * from ledora"), QStringLiteral("where rno = '3'")});
    for (const char* name : {"cost", "vat", "name", "Tsize", "company"}) {
        const UniField f = q.FieldByName(QString::fromLatin1(name));
        EXPECT_TRUE(f.IsNull()) << name;
        EXPECT_EQ(f.AsString(), QString()) << name;
        EXPECT_EQ(f.AsFloat(), 0.0) << name;
        EXPECT_EQ(f.AsInteger(), 0) << name;
    }
    // An empty result reads as NULL too.
    open(q, {QStringLiteral("select * from ledora"), QStringLiteral("where rno = '99'")});
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.FieldByName(QStringLiteral("name")).AsString(), QString());
}

// Cost 950 reads alike as text, float and integer. 1234.5 and 86.36 read as floats, and 86.36 as
// text uses the locale separator. AsInteger of 86.36 fails with a message naming the column vat.
TEST_P(QueryRoute, NumbersReadAlikeOnEveryDriver)
{
    UniQuery& q = data->UniQuery2;
    open(q, {QStringLiteral("select * from ledora"), QStringLiteral("where rno = '2'"),
             QStringLiteral("order by ocode")});
    EXPECT_EQ(q.FieldByName(QStringLiteral("rno")).AsInteger(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("cost")).AsString(), QStringLiteral("950"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("cost")).AsFloat(), 950.0);
    EXPECT_EQ(q.FieldByName(QStringLiteral("cost")).AsInteger(), 950);
    q.Next();
    EXPECT_EQ(q.FieldByName(QStringLiteral("cost")).AsFloat(), 1234.5);
    EXPECT_EQ(q.FieldByName(QStringLiteral("vat")).AsFloat(), 86.36);
    EXPECT_EQ(q.FieldByName(QStringLiteral("vat")).AsString(),
              QStringLiteral("86.36").replace(QLatin1Char('.'), decimalSeparator()));
    EXPECT_TRUE(messageOf([&] { q.FieldByName(QStringLiteral("vat")).AsInteger(); }).contains(QStringLiteral("vat")));

    open(q, {QStringLiteral("select * from ledora"), QStringLiteral("where rno = '1'")});
    // Text that is no number fails, and the message names both the value and its column.
    EXPECT_EQ(messageOf([&] { q.FieldByName(QStringLiteral("name")).AsFloat(); }),
              QStringLiteral("'볼트' is not a valid floating point value (column name)"));
    EXPECT_EQ(messageOf([&] { q.FieldByName(QStringLiteral("Tsize")).AsInteger(); }),
              QStringLiteral("'M8' is not a valid integer value (column Tsize)"));

    // The oh1001 vat of 5000000000 fits a float but not 32 bits, so AsInteger fails. The text dday
    // 20240105 still reads as an integer.
    UniQuery& d = data->UniQuery4;
    open(d, {QStringLiteral("select * from oh1001"), QStringLiteral("where ocode = '1001' and code = '10001'"),
             QStringLiteral("order by rno")});
    EXPECT_EQ(d.FieldByName(QStringLiteral("onecost")).AsFloat(), 14.5);
    EXPECT_EQ(d.FieldByName(QStringLiteral("vat")).AsFloat(), 5e9);
    EXPECT_EQ(messageOf([&] { d.FieldByName(QStringLiteral("vat")).AsInteger(); }),
              QStringLiteral("'5000000000' is out of the 32-bit integer range (column vat)"));
    EXPECT_EQ(d.FieldByName(QStringLiteral("dday")).AsInteger(), 20240105);
    d.Next();
    EXPECT_EQ(d.FieldByName(QStringLiteral("onecost")).AsFloat(), 12.5);
    EXPECT_EQ(d.FieldByName(QStringLiteral("many")).AsInteger(), 2);
}

// The first sentence says which statement failed on which table (the one the statement names as what
// it is about); the driver's own text follows.
TEST_P(QueryRoute, RejectedStatementIsNamedThenCarriesTheServerText)
{
    // Statement::table marks which table a statement is about and what it does to it, and the
    // message names both. The misspelled selec marks no table, so its message names none.
    const auto table = [](Act act, const char* name) { return Statement::table(act, QString::fromLatin1(name)); };
    const struct {
        std::vector<Statement> lines;
        QString first;
    } cases[] = {
        {{QStringLiteral("select * from ") + table(Act::Read, "oh9999"),
          QStringLiteral("where code = ") + compared(QStringLiteral("1"))},
         QStringLiteral("UniQuery3: 표 oh9999에 대한 조회 문장이 실패했습니다 (select * from oh9999 where code = '1')")},
        {{QStringLiteral("update ") + table(Act::Update, "ledora") + QStringLiteral(" set nosuch = ") +
          compared(QStringLiteral("1"))},
         QStringLiteral("UniQuery3: 표 ledora에 대한 수정 문장이 실패했습니다 (update ledora set nosuch = '1')")},
        {{QStringLiteral("insert into ") + table(Act::Insert, "LEDORA"), QStringLiteral("(nosuch)"),
          QStringLiteral(" values"), QStringLiteral("(") + SqlValue::integer(1) + QStringLiteral(")")},
         QStringLiteral("UniQuery3: 표 LEDORA에 대한 추가 문장이 실패했습니다 (insert into LEDORA (nosuch) values (1))")},
        {{QStringLiteral("selec 1")}, QStringLiteral("UniQuery3: 문장이 실패했습니다 (selec 1)")},
    };
    // Each case fails on Open. The label ". 드라이버 메시지: " is 12 characters long, so a message longer
    // than the first sentence plus 12 proves that some driver text follows the label.
    for (const auto& c : cases) {
        const QString message = messageOf([&] {
            data->UniQuery3.SQL.Clear();
            for (const Statement& line : c.lines)
                data->UniQuery3.SQL.Add(line);
            data->UniQuery3.Open();
        });
        EXPECT_TRUE(message.startsWith(c.first + QStringLiteral(". 드라이버 메시지: "))) << message.toStdString();
        EXPECT_GT(message.size(), c.first.size() + 12) << "no driver text: " << message.toStdString();
        // A failed Open leaves the query closed.
        EXPECT_FALSE(data->UniQuery3.Active());
    }
}

// Statements that differ only in their values may share one compiled statement: each must still
// see its own values, and a literal in a select list keeps naming its column.
TEST_P(QueryRoute, StatementsOfOneShapeSeeTheirOwnValues)
{
    // The third case compares code with 1000'2, its quote written doubled, and that matches no
    // row. rno = 2 as a number finds both rno 2 rows, ordered by ocode. The last case repeats the
    // first, so a shape reused after others must still see its own values.
    UniQuery& q = data->UniQuery3;
    const struct {
        QString condition;
        QString names;
    } cases[] = {
        {QStringLiteral("where ocode = '1001' and code = '10002'"), QStringLiteral("너트")},
        {QStringLiteral("where ocode = '1002' and code = '10001'"), QStringLiteral("볼트")},
        {QStringLiteral("where ocode = '1001' and code = '1000''2'"), QString()},
        {QStringLiteral("where rno = 2"), QStringLiteral("너트,볼트")},
        {QStringLiteral("where rno = '1'"), QStringLiteral("볼트")},
        {QStringLiteral("where ocode = '1001' and code = '10002'"), QStringLiteral("너트")},
    };
    for (const auto& c : cases) {
        open(q, {QStringLiteral("select * from ledora"), c.condition, QStringLiteral("order by ocode")});
        QStringList names;
        for (; !q.Eof(); q.Next())
            names << q.FieldByName(QStringLiteral("name")).AsString();
        EXPECT_EQ(names.join(QLatin1Char(',')), c.names) << c.condition.toStdString();
    }
    // Cost 7 on code 10001 changes two rows, and code 10003 then adds one more, so the counts are
    // 2 and then 3.
    for (const QString& code : {QStringLiteral("10001"), QStringLiteral("10003")}) {
        exec(q, {QStringLiteral("update ledora set cost = 7 where code = '%1'").arg(code)});
        open(q, {QStringLiteral("select count(*) as cnt from ledora where cost = 7")});
        EXPECT_EQ(q.FieldByName(QStringLiteral("cnt")).AsInteger(), code == QLatin1String("10001") ? 2 : 3);
    }
    // A literal given no alias is read by its own text, here the column named 5.
    open(q, {QStringLiteral("select 'x' as tag, 5 from vesk where ocode = '1001'")});
    EXPECT_EQ(q.FieldByName(QStringLiteral("tag")).AsString(), QStringLiteral("x"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("5")).AsInteger(), 5);
}

// A statement refused while it runs leaves its shape ready for the next statement of that shape.
TEST_P(QueryRoute, AStatementRefusedWhileRunningLeavesItsShapeUsable)
{
    // The check constraint refuses 0 in each round, and the valid insert after it must still run.
    // Two rounds leave the rows 1 and 2, so the count is 2.
    UniQuery& q = data->UniQuery3;
    exec(q, {QStringLiteral("create table positive (a integer check (a > 0))")});
    for (int round = 0; round < 2; ++round) {
        EXPECT_NE(messageOf([&] { exec(q, {QStringLiteral("insert into positive values (0)")}); }),
                  QStringLiteral("<no error>"));
        exec(q, {QStringLiteral("insert into positive values (%1)").arg(round + 1)});
    }
    open(q, {QStringLiteral("select count(*) as cnt from positive where a > 0")});
    EXPECT_EQ(q.FieldByName(QStringLiteral("cnt")).AsInteger(), 2);
}

// keepOnly limits the row to the named columns, matched without regard to case. Reading any other
// column fails with a message naming the query. A Close and Open of the same text, like a new
// open, keeps all columns again.
TEST_P(QueryRoute, ColumnsNotKeptCannotBeReadAndTheNextOpenKeepsAllAgain)
{
    UniQuery& q = data->UniQuery2;
    setStatementLines(q, {QStringLiteral("select * from ledora"), QStringLiteral("order by rno, ocode")});
    q.keepOnly({QStringLiteral("CODE"), QStringLiteral("rno")});
    q.Open();
    QStringList seen;
    for (; !q.Eof(); q.Next())
        seen << q.FieldByName(QStringLiteral("rno")).AsString() + QLatin1Char('/') + q.FieldText(QLatin1StringView("code"));
    EXPECT_EQ(seen, QStringList({QStringLiteral("1/10001"), QStringLiteral("2/10002"), QStringLiteral("2/10001"),
                                 QStringLiteral("3/10003")}));
    EXPECT_EQ(messageOf([&] { q.FieldByName(QStringLiteral("name")); }),
              QStringLiteral("UniQuery2: Field 'name' was not kept at Open"));
    EXPECT_EQ(messageOf([&] { q.FieldText(QLatin1StringView("cost")); }),
              QStringLiteral("UniQuery2: Field 'cost' was not kept at Open"));

    q.Close();
    q.Open();  // the same statement again, opened without a wish
    EXPECT_EQ(q.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("볼트"));
    open(q, {QStringLiteral("select * from ledora"), QStringLiteral("where rno = '1'")});
    EXPECT_EQ(q.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("볼트"));
}

// After the insert the query is inactive, and the select then reads the inserted row's text
// columns back unchanged.
TEST_P(QueryRoute, ExecSqlRunsAndLeavesTheQueryClosed)
{
    UniQuery& q = data->UniQuery3;
    exec(q, {QStringLiteral("insert into LEDORA"),
             QStringLiteral("(rno,ocode,code,cost,name,Tsize,company,vat,detailsize,visible,ADDITEM,ADDITEMDAY)"),
             QStringLiteral(" values"),
             QStringLiteral("(812,'1001','203','950','BOLT','M8','KS','95','M8X20','T','1','20240105')")});
    EXPECT_FALSE(q.Active());
    open(q, {QStringLiteral("select * from ledora"), QStringLiteral("where rno = '812'")});
    EXPECT_EQ(q.FieldByName(QStringLiteral("detailsize")).AsString(), QStringLiteral("M8X20"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("ADDITEMDAY")).AsString(), QStringLiteral("20240105"));
}

// The sequence starts at 10, so the two draws put 11 and then 12 into LEDORA_rno1. UniQuery11 is
// left open after the draws.
TEST_P(QueryRoute, TwoDrawsGiveTwoValues)
{
    LEDORA_sequence(*data);
    const qint32 first = LEDORA_rno1;
    LEDORA_sequence(*data);
    EXPECT_EQ(first, 11);
    EXPECT_EQ(LEDORA_rno1, 12);
    EXPECT_TRUE(data->UniQuery11.Active());
}

// With the sequence row deleted or its table dropped, the draw throws. It also overwrites the 77
// set before it with 0, so no earlier number survives a failed draw.
TEST_P(QueryRoute, FailedDrawLeavesZero)
{
    for (const char* broken : {"DELETE FROM LEDORA_rno", "DROP TABLE LEDORA_rno"}) {
        exec(data->UniQuery3, {QString::fromLatin1(broken)});
        LEDORA_rno1 = 77;
        EXPECT_THROW(LEDORA_sequence(*data), Error) << broken;
        EXPECT_EQ(LEDORA_rno1, 0) << broken;
    }
}

// Setting the same server and username again and calling Open keeps the session and the open
// query's rows. A new password closes the connection and the query with it, and Open connects
// again.
TEST_P(QueryRoute, SettingTheSameServerKeepsTheConnection)
{
    UniConnection& c = data->UniConnection1;
    open(data->UniQuery1, {QStringLiteral("select * from vesk")});
    c.setServer(GetParam().server(file));
    c.setUsername(QStringLiteral("ledora"));
    c.Open();
    EXPECT_TRUE(c.Connected());
    EXPECT_TRUE(data->UniQuery1.Active());

    c.setPassword(QStringLiteral("other"));
    EXPECT_FALSE(c.Connected());
    EXPECT_FALSE(data->UniQuery1.Active()); // its rows belonged to the closed session
    c.Open();
    EXPECT_TRUE(c.Connected());
}

// Only the SQLite route is instantiated here, with its address built from sqlite: and the site
// file path.
INSTANTIATE_TEST_SUITE_P(Sqlite, QueryRoute,
                         ::testing::Values(Route{"sqlite", [](const QString& file) {
                                                     return serverAddressOf(QStringLiteral("sqlite:") + file);
                                                 }}),
                         routeName);

// Opening a missing file fails with the file's name in the message. The connection stays closed,
// and the file is not created.
TEST(UniConnection, MissingSiteFileIsAnErrorAndStaysClosed)
{
    QTemporaryDir dir;
    UniConnection c;
    const QString missing = dir.filePath(QStringLiteral("nothing.db"));
    c.setServer(serverAddressOf(QStringLiteral("sqlite:") + missing));
    const QString message = messageOf([&] { c.Open(); });
    EXPECT_TRUE(message.contains(QStringLiteral("nothing.db"))) << message.toStdString();
    EXPECT_FALSE(c.Connected());
    EXPECT_FALSE(QFile::exists(missing));
}

// A module that was never connected refuses Open. Its query then has no fields, so FieldByName
// gives the not-found message.
TEST(UniConnection, QueriesNeedAnOpenConnection)
{
    TDataModule2 data;
    data.UniQuery1.SQL.Add(QStringLiteral("select * from vesk"));
    EXPECT_THROW(data.UniQuery1.Open(), Error);
    EXPECT_EQ(messageOf([&] { data.UniQuery1.FieldByName(QStringLiteral("ocode")); }),
              QStringLiteral("UniQuery1: Field 'ocode' not found"));
}

namespace {

// Gives rno/cost for each matching row, with a NULL cost as empty text, and joins the rows with
// commas; code 10002 gives 2/950 at the start.
QString ledoraRow(const QString& file, const QString& where)
{
    const QStringList rows = rowsOnFile(file, QStringLiteral("select rno || '/' || IFNULL(cost, '') from ledora where ") + where);
    return rows.join(QLatin1Char(','));
}

} // namespace

// The first unit is destroyed without commit, so neither the update nor the draw reaches the file:
// code 10002 stays 2/950 and the sequence stays 10. The second unit commits both, giving 20/1 and
// 11.
TEST_P(QueryRoute, UnitChangesLandTogetherOrNotAtAll)
{
    const auto change = [&] {
        exec(data->UniQuery4, {QStringLiteral("update ledora set rno = '20',cost = '1'"),
                               QStringLiteral("where ocode = '1001' and code = '10002'")});
        LEDORA_sequence(*data);
    };
    {
        UnitOfWork unit(data->UniConnection1);
        change();
        // Left without commit, as when an error ends the unit.
    }
    EXPECT_EQ(ledoraRow(file, QStringLiteral("code = '10002'")), QStringLiteral("2/950"));
    EXPECT_EQ(rowsOnFile(file, QStringLiteral("select value from LEDORA_rno")), QStringList{QStringLiteral("10")});

    UnitOfWork unit(data->UniConnection1);
    change();
    // Inside the unit the draw already gives 11 before the commit.
    EXPECT_EQ(LEDORA_rno1, 11);
    unit.commit();
    EXPECT_EQ(ledoraRow(file, QStringLiteral("code = '10002'")), QStringLiteral("20/1"));
    EXPECT_EQ(rowsOnFile(file, QStringLiteral("select value from LEDORA_rno")), QStringList{QStringLiteral("11")});
}

// Two programs on one site file, natively and through the SQLite ODBC driver: the second waits for the
// first's unit, then gives up with a message that says why.
TEST(UnitLock, SecondWriterIsToldAnotherProgramWrites)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("site.db"));
    makeSite(file, kRows);
    // The lock wait is cut to 200 ms through the environment, and the ODBC host sets its own
    // Timeout to 200, so the second unit gives up quickly on both hosts.
    qputenv("LEDORA_LOCK_WAIT_MS", "200");
    for (const QString& host : {QStringLiteral("sqlite:") + file,
                                QStringLiteral("odbc:DRIVER=SQLite3;Timeout=200;Database=") + file}) {
        SCOPED_TRACE(host.toStdString());
        TDataModule2 first, second;
        for (TDataModule2* data : {&first, &second}) {
            data->UniConnection1.setServer(serverAddressOf(host));
            data->UniConnection1.Open();
        }
        // The first unit holds the write lock. The second unit's constructor waits, then throws
        // the message and leaves its connection outside any unit. After the holder commits, a new
        // unit on the second connection can start.
        UnitOfWork holder(first.UniConnection1);
        const QString message = messageOf([&] { UnitOfWork waiting(second.UniConnection1); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("다른 프로그램이 사이트 데이터베이스에 쓰고 있어"))) << message.toStdString();
        EXPECT_FALSE(second.UniConnection1.inUnit());
        holder.commit();
        UnitOfWork after(second.UniConnection1);  // free again
        after.commit();
    }
    // Unset here so that later tests do not inherit the short wait.
    qunsetenv("LEDORA_LOCK_WAIT_MS");
}
