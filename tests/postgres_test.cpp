// What a real database server adds to the job tests' routes: the engine's own sequence and lock, a
// session the server cuts, a server that restarts under a running job, two programs at once, and a
// server that accepts the connection and never answers.

#include "core/error.h"
#include "data/provider.h"
#include "data/data_module.h"
#include "demo/demo_site.h"
#include "data/record_number.h"
#include "data/sql_dialect.h"
#include "data/unit_of_work.h"
#include "error_message.h"
#include "pg_cluster.h"
#include "qt_print.h"
#include "temp_work_root.h"
#include "ui/error_box.h"
#include "ui/main_window.h"
#include "ui/result_box.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

using namespace ledora;
using namespace ledora::test;

namespace {

const QString kConnectionLost = QStringLiteral("서버와의 연결이 끊어졌습니다");

// A site database of the test's own on a cluster, dropped at the end.
struct PgSite {
    explicit PgSite(PgCluster& c) : cluster(c), name(c.createSite()) {}
    ~PgSite() { cluster.dropDatabase(name); }
    PgSite(const PgSite&) = delete;
    PgSite& operator=(const PgSite&) = delete;

    QString server() const { return cluster.serverField(name); }
    QStringList rows(const QString& select) const { return cluster.rows(name, select); }
    void run(const QStringList& statements) const { cluster.run(name, statements); }

    // Customers 101, 102 ... (io 'O'), each with `codes` items P1 ... delivered once; the next
    // record number is 1000.
    void customers(int count, int codes) const
    {
        QStringList statements;
        for (int c = 1; c <= count; ++c) {
            const QString ocode = QString::number(100 + c);
            statements << QStringLiteral("insert into vesk (ocode, oname, io) values ('%1', 'C%1', 'O')").arg(ocode)
                       << deliveryTableStatements(ocode);
            for (int k = 1; k <= codes; ++k)
                statements << QStringLiteral("insert into oh%1 (rno, ocode, code, dday, many, onecost, vat) values "
                                             "(%2, '%1', 'P%2', '20240105', 1, %3, %2)")
                                  .arg(ocode)
                                  .arg(k)
                                  .arg(10 * k);
        }
        statements << QStringLiteral("select setval('ledora_rno', 1000, false)");
        run(statements);
    }

    // Pairs registered more than once ("ocode|code|count" joined by ", "), and "rows|distinct record numbers".
    std::string pairsTwice() const
    {
        return rows(QStringLiteral("select ocode, code, count(*) from ledora group by ocode, code having count(*) > 1"))
            .join(QStringLiteral(", "))
            .toStdString();
    }
    std::string counts() const
    {
        return rows(QStringLiteral("select count(*), count(distinct rno) from ledora")).value(0).toStdString();
    }

    // Waits until this many sessions on the site wait for a lock.
    bool waiting(int sessions) const
    {
        const QString count = QStringLiteral("select count(*) from pg_stat_activity where datname = '%1' and "
                                             "wait_event_type = 'Lock'")
                                  .arg(name);
        for (QDeadlineTimer deadline(60000); !deadline.hasExpired(); QThread::msleep(50))
            if (cluster.rows(QStringLiteral("postgres"), count).value(0).toInt() == sessions)
                return true;
        return false;
    }

    PgCluster& cluster;
    const QString name;
};

// A session of the test's own that holds a lock until it commits (or the server cuts it).
class LockHolder {
public:
    LockHolder(const PgSite& site, const QString& lock) : name_(QStringLiteral("holder-") + site.name)
    {
        db_ = site.cluster.connect(site.name, name_);
        QSqlQuery query(db_);
        if (!db_.transaction() || !query.exec(lock))
            throw std::runtime_error("cannot take " + lock.toStdString());
    }
    ~LockHolder()
    {
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    void release() { db_.commit(); }

private:
    QString name_;
    QSqlDatabase db_;
};

std::unique_ptr<TDataModule2> connected(const QString& server)
{
    auto data = std::make_unique<TDataModule2>();
    data->UniConnection1.setServer(serverAddressOf(server));
    data->UniConnection1.setUsername(QStringLiteral("harbotex"));
    data->UniConnection1.setPassword(QStringLiteral("harbotex"));
    data->UniConnection1.Open();
    return data;
}

void open(UniQuery& query, const QString& statement)
{
    query.SQL.Clear();
    query.SQL.Add(statement);
    query.Open();
}

// "ledora_autosave register" on a site, as a second program would run it; the lock wait is long so
// that only the test decides when a waiting run goes on.
class RegisterRun {
public:
    explicit RegisterRun(const QString& server, const QList<std::pair<QString, QString>>& settings = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LEDORA_LOCK_WAIT_MS"), QStringLiteral("600000"));
        for (const auto& [name, value] : settings)
            env.insert(name, value);
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(LEDORA_EXE),
                       {QStringLiteral("register"), QStringLiteral("--server"), server, QStringLiteral("--work-root"),
                        root_.path()});
    }
    ~RegisterRun()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // The exit status, -1 when it did not end in time.
    int finish()
    {
        if (!process_.waitForFinished(120000))
            return -1;
        error_ = QString::fromUtf8(process_.readAllStandardError());
        return process_.exitCode();
    }
    const QString& error() const { return error_; }

private:
    QTemporaryDir root_;
    QProcess process_;
    QString error_;
};

// A cluster of the test's own, for the tests that restart the server.
QString ownClusterDir(const char* what)
{
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/pg-%1-%2").arg(QLatin1String(what)).arg(QCoreApplication::applicationPid());
}

} // namespace

TEST(PostgresDialect, ChosenFromTheDriverItDrawsFromTheSequenceAndAnEmptyLiteralFindsNothing)
{
    PgSite site(PgCluster::instance());
    site.run({QStringLiteral("insert into ledora (rno, ocode, code) values (NULL, '1', 'a'), (5, '1', 'b')"),
              QStringLiteral("select setval('ledora_rno', 41, false)")});
    auto data = connected(site.server());
    EXPECT_EQ(data->UniConnection1.dialect().name(), QStringLiteral("PostgreSQL"));

    LEDORA_sequence(*data);
    EXPECT_EQ(LEDORA_rno1, 41);
    LEDORA_sequence(*data);
    EXPECT_EQ(LEDORA_rno1, 42);

    // As on Oracle, where '' is NULL: no row, whatever the column's type, and no error.
    for (const char* column : {"rno = ", "rno <> ", "ocode = "}) {
        UniQuery& query = data->UniQuery2;
        query.SQL.Clear();
        query.SQL.Add(QStringLiteral("select * from ledora"));
        query.SQL.Add(QStringLiteral("where ") + QLatin1String(column) + compared(QString()));
        query.Open();
        EXPECT_TRUE(query.Eof()) << column;
        EXPECT_EQ(query.SQL.Text(), QStringLiteral("select * from ledora\nwhere ") + QLatin1String(column) + QStringLiteral("''"));
    }
}

TEST(PostgresUnitLock, SecondWriterIsToldAnotherProgramWrites)
{
    PgSite site(PgCluster::instance());
    qputenv("LEDORA_LOCK_WAIT_MS", "200");
    const auto unset = qScopeGuard([] { qunsetenv("LEDORA_LOCK_WAIT_MS"); });
    auto first = connected(site.server());
    auto second = connected(site.server());

    UnitOfWork holder(first->UniConnection1);
    const QString message = messageOf([&] { UnitOfWork waiting(second->UniConnection1); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("다른 프로그램이 사이트 데이터베이스에 쓰고 있어"))) << message.toStdString();
    EXPECT_FALSE(second->UniConnection1.inUnit());
    holder.commit();
    UnitOfWork after(second->UniConnection1);
    after.commit();
}

// The server ends the session (as at a restart): the statement that meets it says so, the
// connection counts as closed, and connecting again goes on.
TEST(PostgresConnection, LostSessionIsToldAndConnectingAgainGoesOn)
{
    PgSite site(PgCluster::instance());
    auto data = connected(site.server());
    UniConnection& connection = data->UniConnection1;
    for (const bool inUnit : {false, true}) {
        SCOPED_TRACE(inUnit ? "in a unit" : "outside a unit");
        open(data->UniQuery1, QStringLiteral("select pg_backend_pid() as pid"));
        const QString pid = data->UniQuery1.FieldByName(QStringLiteral("pid")).AsString();
        std::optional<UnitOfWork> unit;
        if (inUnit)
            unit.emplace(connection);
        site.cluster.run(QStringLiteral("postgres"), {QStringLiteral("select pg_terminate_backend(%1)").arg(pid)});

        QString message;
        try {
            open(data->UniQuery2, QStringLiteral("select * from vesk\nwhere ocode = '1'"));
            ADD_FAILURE() << "the statement ran";
        } catch (const ConnectionLost& e) {
            message = e.message();
        }
        EXPECT_TRUE(message.startsWith(kConnectionLost)) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("'서버연결'을 다시 누르고"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Database=") + site.name)) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("select * from vesk where ocode = '1'"))) << message.toStdString();
        EXPECT_FALSE(connection.Connected());
        EXPECT_FALSE(connection.inUnit());
        EXPECT_FALSE(data->UniQuery1.Active());
        unit.reset();

        connection.Open();
        open(data->UniQuery2, QStringLiteral("select count(*) as cnt from vesk"));
        EXPECT_EQ(data->UniQuery2.FieldByName(QStringLiteral("cnt")).AsInteger(), 0);
    }
}

TEST(PostgresConnection, RefusedAccountNamesTheServer)
{
    PgSite site(PgCluster::instance());
    UniConnection connection;
    connection.setServer(serverAddressOf(site.server()));
    connection.setUsername(QStringLiteral("harbotex"));
    connection.setPassword(QStringLiteral("wrong"));
    const QString message = messageOf([&] { connection.Open(); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("서버 ") + site.server() + QStringLiteral("에 연결할 수 없습니다: ")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("password authentication failed"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("harbotex"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("wrong"))) << message.toStdString();
    EXPECT_FALSE(connection.Connected());
}

// Both programs start while the test holds the write lock, so that their first units wait together.
TEST(PostgresConcurrency, TwoRegistrationsAtOnceRegisterNoPairTwice)
{
    PgSite site(PgCluster::instance());
    site.customers(12, 8);
    LockHolder holder(site, QStringLiteral("LOCK TABLE ledora IN SHARE ROW EXCLUSIVE MODE"));
    RegisterRun first(site.server());
    RegisterRun second(site.server());
    EXPECT_TRUE(site.waiting(2));
    holder.release();
    EXPECT_EQ(first.finish(), 0) << first.error().toStdString();
    EXPECT_EQ(second.finish(), 0) << second.error().toStdString();
    EXPECT_EQ(site.pairsTwice(), "");
    EXPECT_EQ(site.counts(), "96|96");
}

// The job waits on customer 102's deliveries, which the test holds, when the server restarts.
TEST(PostgresRestart, HeadlessJobStopsWithExitOneAndARerunFinishes)
{
    PgCluster cluster(ownClusterDir("restart"));
    PgSite site(cluster);
    site.customers(3, 4);
    {
        LockHolder holder(site, QStringLiteral("LOCK TABLE oh102 IN ACCESS EXCLUSIVE MODE"));
        RegisterRun run(site.server());
        EXPECT_TRUE(site.waiting(1));
        cluster.restart();
        EXPECT_EQ(run.finish(), 1);
        // The message stands on a line of its own, after the progress lines.
        EXPECT_TRUE(run.error().startsWith(kConnectionLost) || run.error().contains(QLatin1Char('\n') + kConnectionLost))
            << run.error().toStdString();
        EXPECT_TRUE(run.error().contains(QStringLiteral("'서버연결'을 다시 누르고"))) << run.error().toStdString();
    }
    // Customer 101 was committed before; 102's unit went with the session.
    EXPECT_EQ(site.counts(), "4|4");

    RegisterRun rerun(site.server());
    EXPECT_EQ(rerun.finish(), 0) << rerun.error().toStdString();
    EXPECT_EQ(site.counts(), "12|12");
    EXPECT_EQ(site.pairsTwice(), "");
}

// The server itself records the registration's statements as prepared ones, each value a parameter,
// once per shape: not a new literal text to parse and plan for every customer and code.
TEST(PostgresPrepared, ServerRunsTheJobsStatementsWithParameters)
{
    PgCluster& cluster = PgCluster::instance();
    PgSite site(cluster);
    site.customers(2, 2);
    site.run({QStringLiteral("alter database %1 set log_statement = 'all'").arg(site.name)});
    QFile log(cluster.logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    log.seek(log.size());

    RegisterRun run(site.server());
    ASSERT_EQ(run.finish(), 0) << run.error().toStdString();
    EXPECT_EQ(site.counts(), "4|4");

    // The server's log sets a tab before each further line of a statement.
    const QString logged = QString::fromUtf8(log.readAll()).replace(QStringLiteral("\n\t"), QStringLiteral("\n"));
    for (const char* shape : {"select count(*) as cnt from ledora\nwhere ocode = $1 and code = $2",
                              "select * from OH101\nwhere ocode = $1\norder by rno",
                              " values\n($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12)"}) {
        EXPECT_TRUE(logged.contains(QString::fromUtf8(shape))) << shape << "\n" << logged.left(4000).toStdString();
    }
    EXPECT_TRUE(logged.contains(QStringLiteral("parameters: $1 = '101', $2 = 'P1'"))) << logged.left(4000).toStdString();
    // Each customer's count of registered codes is the same prepared statement, executed again.
    EXPECT_FALSE(logged.contains(QStringLiteral("where ocode = '101'"))) << "a value went as literal text";
}

// In the window the same: the job stops with the message, "서버연결" connects again, the job finishes.
TEST(PostgresRestart, WindowConnectsAgainWithoutRestartingTheProgram)
{
    PgCluster cluster(ownClusterDir("window"));
    PgSite site(cluster);
    site.customers(3, 4);
    TempWorkRoot root;
    QStringList boxes;
    ErrorBox::setPresenter([&](const QString&, const QString& text) { boxes << text; });
    TForm1 form;
    TDataModule2 data;
    DataModule2 = &data;
    const auto reset = qScopeGuard([] {
        DataModule2 = nullptr;
        ErrorBox::setPresenter({});
    });
    int results = 0;
    form.resultBoxHook = [&](ResultBox&) { ++results; };
    form.LabeledEdit1->setText(site.server());
    form.Button2->click();
    ASSERT_EQ(form.Panel1->text(), QStringLiteral("서버연결성공")) << boxes.join('\n').toStdString();

    bool restarted = false;
    data.UniConnection1.addTraceHook([&](const QString& statement, TraceKind) {
        if (!restarted && statement.startsWith(QLatin1String("select * from OH102"))) {
            restarted = true;
            cluster.restart();
        }
    });
    form.Button3->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(kConnectionLost)) << boxes[0].toStdString();
    EXPECT_EQ(site.counts(), "4|4");
    // The status tells the connection is gone; the jobs wait for a new connect.
    EXPECT_EQ(form.Panel1->text(), QStringLiteral("연결끊김"));
    EXPECT_FALSE(form.Button1->isEnabled());
    EXPECT_FALSE(form.Button3->isEnabled());
    EXPECT_FALSE(form.undoAction->isEnabled());
    EXPECT_EQ(results, 0);

    form.Button2->click();
    EXPECT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_TRUE(data.UniConnection1.Connected());
    EXPECT_EQ(form.Panel1->text(), QStringLiteral("서버연결성공"));
    form.Button3->click();
    EXPECT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_EQ(results, 1);
    EXPECT_EQ(site.counts(), "12|12");
    EXPECT_EQ(site.pairsTwice(), "");
}

// A server that takes the connection and never answers (a socket that listens and never accepts).
TEST(ConnectTimeLimit, SilentServerIsGivenUpWithTheServerNamed)
{
    quietOdbcDriverLogs();
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    const auto closeListener = qScopeGuard([&] { ::close(listener); });
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString field = QStringLiteral("odbc:Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=%1;Database=site")
                              .arg(ntohs(address.sin_port));

    qputenv("LEDORA_CONNECT_TIMEOUT_S", "2");
    const auto unset = qScopeGuard([] { qunsetenv("LEDORA_CONNECT_TIMEOUT_S"); });
    UniConnection connection;
    connection.setServer(serverAddressOf(field));
    connection.setUsername(QStringLiteral("harbotex"));
    QElapsedTimer clock;
    clock.start();
    const QString message = messageOf([&] { connection.Open(); });
    EXPECT_LT(clock.elapsed(), 12000);
    EXPECT_TRUE(message.startsWith(QStringLiteral("서버 ") + field +
                                   QStringLiteral("에 연결할 수 없습니다: 2초 안에 서버가 응답하지 않아 "
                                                  "연결을 포기했습니다")))
        << message.toStdString();
    EXPECT_FALSE(connection.Connected());
}

// A statement the server works on for longer than the limit: the server cancels it, the message says
// so with the server and the statement, and the session goes on.
TEST(PostgresTimeLimit, SlowStatementIsCancelledByTheServerAndTheSessionGoesOn)
{
    PgSite site(PgCluster::instance());
    qputenv("LEDORA_STATEMENT_TIMEOUT_S", "1");
    const auto unset = qScopeGuard([] { qunsetenv("LEDORA_STATEMENT_TIMEOUT_S"); });
    auto data = connected(site.server());
    const QString message = messageOf([&] { open(data->UniQuery1, QStringLiteral("select pg_sleep(60) as slept")); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("서버 ") + site.server() +
                                   QStringLiteral("에서 문장이 1초 시간 제한(LEDORA_STATEMENT_TIMEOUT_S)을 넘어 취소되었습니다")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("select pg_sleep(60) as slept"))) << message.toStdString();
    EXPECT_TRUE(data->UniConnection1.Connected());
    open(data->UniQuery1, QStringLiteral("select count(*) as cnt from vesk"));
    EXPECT_EQ(data->UniQuery1.FieldByName(QStringLiteral("cnt")).AsInteger(), 0);
}

// The job's server process is stopped (SIGSTOP) while it waits for customer 102's deliveries, which the
// test holds: the server can neither answer nor cancel. The program gives up on its own within the
// limit, with the server and the statement in its message; customer 102's unit never committed, and
// once the server goes on, a new run finishes the job.
TEST(PostgresTimeLimit, FrozenServerEndsTheJobAndARerunFinishes)
{
    PgSite site(PgCluster::instance());
    site.customers(3, 4);
    constexpr int kLimit = 4;
    {
        LockHolder holder(site, QStringLiteral("LOCK TABLE oh102 IN ACCESS EXCLUSIVE MODE"));
        RegisterRun run(site.server(), {{QStringLiteral("LEDORA_STATEMENT_TIMEOUT_S"), QString::number(kLimit)}});
        ASSERT_TRUE(site.waiting(1));
        const pid_t backend = site.cluster
                                  .rows(QStringLiteral("postgres"),
                                        QStringLiteral("select pid from pg_stat_activity where datname = '%1' and "
                                                       "wait_event_type = 'Lock'")
                                            .arg(site.name))
                                  .value(0)
                                  .toInt();
        ASSERT_GT(backend, 0);
        ASSERT_EQ(::kill(backend, SIGSTOP), 0);
        const auto resume = qScopeGuard([&] { ::kill(backend, SIGCONT); });
        QElapsedTimer frozen;
        frozen.start();
        EXPECT_EQ(run.finish(), 1);
        // The limit, the program's grace after it, and a generous margin for a busy machine.
        EXPECT_LT(frozen.elapsed(), (kLimit + 30) * 1000LL);
        EXPECT_TRUE(run.error().contains(QStringLiteral("서버 ") + site.server() +
                                         QStringLiteral("에서 %1초 안에 답이 오지 않아 작업을 멈추고 연결을 끊었습니다").arg(kLimit)))
            << run.error().toStdString();
        EXPECT_TRUE(run.error().contains(QStringLiteral("select * from OH102 where ocode = '102' order by rno")))
            << run.error().toStdString();
        EXPECT_TRUE(run.error().contains(QStringLiteral("진행 중이던 작업 단위는 저장되지 않습니다"))) << run.error().toStdString();
        // Still stopped: it was the program, not the server, that ended the statement.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(backend));
        ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
        const QByteArray fields = stat.readAll();
        EXPECT_EQ(fields.mid(fields.lastIndexOf(')') + 2, 1), "T") << fields.toStdString();
    }
    EXPECT_EQ(site.counts(), "4|4");

    RegisterRun rerun(site.server());
    EXPECT_EQ(rerun.finish(), 0) << rerun.error().toStdString();
    EXPECT_EQ(site.counts(), "12|12");
    EXPECT_EQ(site.pairsTwice(), "");
}
