/*
 * Holds one database session and sends every statement of it through a StatementRunner. Open
 * chooses a provider and opens a Qt database under an id unique to this object. It then gives the
 * watchdog the sockets the connect opened, takes the dialect and runner for the driver, checks a
 * SQLite site's tables and runs the dialect's session setup. run, the unit methods and
 * listSiteTables each trace, time and guard every send, and they pass driver failures to
 * failStatement, which always throws. open_, inUnit_ and the attached queries are the state these
 * paths share.
 */
#include "data/uni_connection.h"

#include "core/connection_text.h"
#include "core/error.h"
#include "data/provider.h"
#include "data/result_set.h"
#include "data/site_file.h"
#include "data/sql_dialect.h"
#include "data/statement_runner.h"
#include "data/uni_query.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>
#include <exception>
#include <span>

namespace ledora {

namespace {

// Tells the timed trace hook about one statement when the run ends, whichever way it ends.
class StatementTimer {
public:
    // hook_ is kept by reference, so the hook must outlive the timer. The uncaught-exception count
    // taken here lets the destructor tell a run left by an exception from one that returned.
    StatementTimer(const UniConnection::TimedTraceHook& hook, QString statement, QString queryName)
        : hook_(hook), statement_(std::move(statement)), queryName_(std::move(queryName)),
          exceptions_(std::uncaught_exceptions())
    {
        if (hook_) {
            sent_ = QDateTime::currentDateTime();
            clock_.start();
        }
    }
    ~StatementTimer()
    {
        // With no hook nothing is timed. The last argument is true when the destructor runs while
        // a newer exception unwinds the stack, as after failStatement throws.
        if (hook_)
            hook_(statement_, queryName_, sent_, std::chrono::nanoseconds(clock_.nsecsElapsed()),
                  std::uncaught_exceptions() > exceptions_);
    }
    StatementTimer(const StatementTimer&) = delete;
    StatementTimer& operator=(const StatementTimer&) = delete;

private:
    const UniConnection::TimedTraceHook& hook_;
    const QString statement_;
    const QString queryName_;
    const int exceptions_;
    QDateTime sent_;
    QElapsedTimer clock_;
};

QString nextConnectionId(const QString& name)
{
    static std::atomic<int> counter{0};
    // The counter is shared by every connection, so two connections with the same name still
    // register under different Qt names, for example ledora-main-1 and ledora-main-2.
    return QStringLiteral("ledora-%1-%2").arg(name).arg(++counter);
}

// What a statement did and to which table, for the first sentence of its error message.
QString statementFailure(const Statement& statement)
{
    const QString& table = statement.tableName();
    // Each act names its table, or the sequence for Draw; None, and any value the switch does not
    // list, fall through to the sentence without a table.
    switch (statement.act()) {
    case Act::None:
        break;
    case Act::Draw:
        return QStringLiteral("시퀀스 %1에서 새 번호를 받는 문장이 실패했습니다").arg(table);
    case Act::Read:
        return QStringLiteral("표 %1에 대한 조회 문장이 실패했습니다").arg(table);
    case Act::Insert:
        return QStringLiteral("표 %1에 대한 추가 문장이 실패했습니다").arg(table);
    case Act::Update:
        return QStringLiteral("표 %1에 대한 수정 문장이 실패했습니다").arg(table);
    case Act::Delete:
        return QStringLiteral("표 %1에 대한 삭제 문장이 실패했습니다").arg(table);
    case Act::Lock:
        return QStringLiteral("표 %1에 대한 잠금 문장이 실패했습니다").arg(table);
    }
    return QStringLiteral("문장이 실패했습니다");
}

// A statement that has been out this long with no answer at all is given up: the server's own limit,
// had it been able to act, would have answered by then.
std::chrono::milliseconds unansweredLimit()
{
    const int seconds = statementTimeoutSeconds();
    // The limit is the server's limit plus two seconds, so 30 seconds gives 32000 ms. With no
    // statement limit the result is 0, which leaves the watchdog watching nothing.
    return std::chrono::milliseconds(seconds > 0 ? seconds * 1000LL + 2000 : 0);
}

bool isCommit(const QString& statement)
{
    // Only the bare word counts, in any case and with surrounding space; 'COMMIT WORK' does not
    // count.
    return statement.trimmed().compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0;
}

bool isTimeout(const QString& driverText)
{
    // This is a plain text match, since drivers word a timeout differently; HYT00 is the ODBC
    // state for an expired timeout.
    return driverText.contains(QLatin1String("timeout"), Qt::CaseInsensitive) ||
           driverText.contains(QLatin1String("timed out"), Qt::CaseInsensitive) ||
           driverText.contains(QLatin1String("HYT00"));
}

} // namespace

UniConnection::UniConnection(QString name)
    : name_(std::move(name)), connectionId_(nextConnectionId(name_))
{
}

UniConnection::~UniConnection()
{
    Close();
}

void UniConnection::setServer(const QString& server)
{
    // Only a changed value closes the session, and the next Open connects with the new value. The
    // other setters follow the same rule.
    if (server == server_)
        return;
    Close();
    server_ = server;
}

void UniConnection::setUsername(const QString& username)
{
    if (username == username_)
        return;
    Close();
    username_ = username;
}

void UniConnection::setPassword(const QString& password)
{
    if (password == password_)
        return;
    Close();
    password_ = password;
}

void UniConnection::setReadOnly(bool readOnly)
{
    if (readOnly == readOnly_)
        return;
    Close();
    readOnly_ = readOnly;
}

void UniConnection::Open()
{
    if (open_)
        return;
    // A session that failStatement marked as lost still holds its handle, so the handle is dropped
    // here before a new one is made.
    dropSession();
    try {
        openSession();
    } catch (const Error& e) {
        // Only Error is caught here: the half-opened session is dropped, and the message carries
        // masked passwords.
        dropSession();
        // A driver may quote the connection string it was given.
        throw Error(QStringLiteral("서버 %1에 연결할 수 없습니다: %2")
                        .arg(serverForMessages(server_), maskedPasswords(e.message())));
    }
    // open_ is set only after every step of openSession has passed.
    open_ = true;
    inUnit_ = false;
}

// On the session's own connection, which has read the file's schema for its statements anyway: a
// second connection would read it again. The driver's failure, or empty.
QString UniConnection::listSiteTables(QStringList& tables)
{
    const QString statement = siteTablesStatement();
    trace(statement, TraceKind::Session);
    ResultSet rows;
    QString failure;
    try {
        const StatementTimer timer(timedTrace_, statement, name_);
        const StatementWatchdog::Statement watched(watchdog_);
        runner_->run(Statement(statement), &rows);
    } catch (const StatementRunner::DriverError& e) {
        // An empty driver text becomes '?', so a caller that tests for an empty string never
        // mistakes a failure for success.
        failure = e.text.isEmpty() ? QStringLiteral("?") : e.text;
    }
    // Rows are read even after a failure; when none were read, tables ends empty.
    tables.clear();
    for (std::size_t row = 0; row < rows.rowCount(); ++row)
        tables << rows.value(row, 0).toString();
    return failure;
}

void UniConnection::openDatabase(const ProviderSettings& provider)
{
    // The database is registered under connectionId_. A driver plugin that cannot be loaded gives
    // an invalid handle rather than an exception.
    db_ = QSqlDatabase::addDatabase(provider.driver, connectionId_);
    if (!db_.isValid())
        throw Error(QStringLiteral("Qt 드라이버 %1을 불러올 수 없습니다 (플러그인이 쓰는 라이브러리가 없을 수 있습니다).")
                        .arg(provider.driver));
    db_.setDatabaseName(provider.databaseName);
    if (!provider.hostName.isEmpty())
        db_.setHostName(provider.hostName);
    // A port is set only when it is 0 or more, so a negative port leaves the driver's default.
    if (provider.port >= 0)
        db_.setPort(provider.port);
    if (!provider.userName.isEmpty())
        db_.setUserName(provider.userName);
    if (!provider.password.isEmpty())
        db_.setPassword(provider.password);
    if (!provider.connectOptions.isEmpty())
        db_.setConnectOptions(provider.connectOptions);
    // Prices and counts read as doubles and integers on every driver, never as decimal strings.
    db_.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);

    QElapsedTimer clock;
    clock.start();
    // Sockets are listed before and after open, and the ones found only in the second list belong
    // to this connect.
    const StatementWatchdog::Sockets before = StatementWatchdog::openSockets();
    if (!db_.open()) {
        const QString driverText = StatementRunner::driverText(db_.lastError());
        QString message = driverText.isEmpty() ? QStringLiteral("드라이버가 까닭을 알리지 않았습니다") : driverText;
        const int limit = connectTimeoutSeconds();
        // A failure counts as a timeout when the driver says so or when the attempt lasted to
        // within half a second of the connect limit. With a 15-second limit, that is any failure
        // after 14500 ms.
        if (isTimeout(driverText) || clock.elapsed() >= limit * 1000LL - 500)
            message = QStringLiteral("%1초 안에 서버가 응답하지 않아 연결을 포기했습니다. 서버 이름과 서버가 켜져 "
                                     "있는지 확인하십시오 (%2)")
                          .arg(limit)
                          .arg(message);
        // For Oracle over ODBC, IM002 or 'not found' points to a driver name the manager does not
        // list, and the message names the one it looked for.
        if (provider.kind == ProviderKind::Oracle && provider.driver == QLatin1String("QODBC") &&
            (driverText.contains(QLatin1String("IM002")) ||
             driverText.contains(QLatin1String("not found"), Qt::CaseInsensitive)))
            message += QStringLiteral(
                " (Oracle ODBC 드라이버 '%1'이 등록되어 있지 않습니다: Oracle Instant Client ODBC를 설치하고 "
                "odbcinst.ini에 그 이름으로 등록하거나, 환경 변수 LEDORA_ORACLE_ODBC_DRIVER에 등록된 이름을 "
                "지정하십시오.)")
                           .arg(qEnvironmentVariable("LEDORA_ORACLE_ODBC_DRIVER", QStringLiteral("Oracle")));
        throw Error(message);
    }
    // Watching starts right after the connect, so the dialect's checks and the first statements
    // are already covered.
    watchdog_.watch(before, StatementWatchdog::openSockets(), unansweredLimit());
    dialect_ = SqlDialect::forDriver(*db_.driver());
    // A refusal throws while the database is still open; Open's catch then drops the session.
    if (const QString refusal = dialect_->refusal(); !refusal.isEmpty())
        throw Error(refusal);
    // When the dialect limits statements inside the session itself, the runner gets no timeout of
    // its own, so the two limits do not both apply.
    runner_ = StatementRunner::forDatabase(db_, dialect_->limitsStatementsInSession() ? 0 : statementTimeoutSeconds());
}

void UniConnection::openSession()
{
    ProviderSettings provider = chooseProvider(server_, username_, password_);
    // A SQLite site is a file, so it must exist, and be writable unless the connection is
    // read-only, before the driver opens it.
    if (provider.kind == ProviderKind::Sqlite) {
        checkSiteFileIsThere(server_);
        if (!readOnly_)
            checkSiteFileWritable(server_);
    }
    openDatabase(readOnly_ && provider.kind == ProviderKind::Sqlite ? readOnlySqlite(provider, false) : provider);
    if (provider.kind == ProviderKind::Sqlite) {
        QStringList tables;
        QString failure = listSiteTables(tables);
        // A file in write-ahead-log mode is read through a shared-memory file beside it, which a
        // read-only folder cannot hold. With nothing left in its log, all of it is in the file itself,
        // which is then read as a file that nothing changes.
        if (!failure.isEmpty() && readOnly_ && QFileInfo(provider.databaseName + QStringLiteral("-wal")).size() == 0) {
            // The first session is dropped before the second is opened under the same connection
            // id. The second listing's failure, if any, is the one checkSiteTables sees.
            dropSession();
            openDatabase(readOnlySqlite(provider, true));
            failure = listSiteTables(tables);
        }
        checkSiteTables(server_, tables, failure);
    }
    // A failing setup statement throws out of openSession through failStatement, so open_ stays
    // false.
    for (const QString& statement : dialect_->sessionSetup(readOnly_)) {
        trace(statement, TraceKind::Session);
        const StatementTimer timer(timedTrace_, statement, name_);
        try {
            const StatementWatchdog::Statement watched(watchdog_);
            runner_->run(Statement(statement), nullptr);
        } catch (const StatementRunner::DriverError& e) {
            failStatement(statement, e.text);
        }
    }
}

void UniConnection::Close()
{
    // Queries are closed first, then an open unit is rolled back, and only then is the handle let
    // go.
    for (UniQuery* query : queries_)
        query->Close();
    if (inUnit_)
        rollbackUnit();
    dropSession();
    open_ = false;
}

void UniConnection::dropSession()
{
    // site_ is reset so that the next siteIdentity asks the new session.
    site_.reset();
    watchdog_.forget();
    // The runner goes before the database closes. db_ is emptied before removeDatabase, since Qt
    // warns that a connection is still in use while a QSqlDatabase copy refers to it.
    runner_.reset();
    if (db_.isValid())
        db_.close();
    db_ = QSqlDatabase();
    if (QSqlDatabase::contains(connectionId_))
        QSqlDatabase::removeDatabase(connectionId_);
}

QString UniConnection::serverShown() const
{
    return serverForMessages(server_);
}

const QString& UniConnection::siteIdentity()
{
    if (!site_) {
        const QString query = dialect().siteQuery();
        // An empty site query caches an empty identity, so the dialect is asked only once per
        // session.
        if (query.isEmpty()) {
            site_ = QString();
        } else {
            ResultSet rows;
            run(query, name_, &rows, TraceKind::Session);
            QVariantList row;
            // Only the first row is read; with no rows, siteFrom gets an empty list.
            for (int column = 0; !rows.empty() && column < static_cast<int>(rows.columns().size()); ++column)
                row << rows.value(0, column);
            site_ = dialect().siteFrom(row);
        }
    }
    return *site_;
}

bool UniConnection::Connected() const
{
    return open_;
}

int UniConnection::addTraceHook(TraceHook hook, TraceReads reads)
{
    // Hooks are copied on write: a new list replaces the old one, so a trace that holds the old
    // list can go on through it while hooks change.
    auto hooks = std::make_shared<std::vector<Hook>>(*traceHooks_);
    hooks->push_back({++nextTraceHook_, std::move(hook), reads});
    traceHooks_ = std::move(hooks);
    return nextTraceHook_;
}

void UniConnection::removeTraceHook(int id)
{
    auto hooks = std::make_shared<std::vector<Hook>>(*traceHooks_);
    // An id that is not in the list leaves the list as it was.
    std::erase_if(*hooks, [id](const Hook& entry) { return entry.id == id; });
    traceHooks_ = std::move(hooks);
}

void UniConnection::setTraceHook(TraceHook hook, TraceReads reads)
{
    // Every hook added before is dropped, and a null hook leaves the list empty.
    traceHooks_ = std::make_shared<std::vector<Hook>>();
    if (hook)
        addTraceHook(std::move(hook), reads);
}

void UniConnection::trace(const QString& statement, TraceKind kind) const
{
    // The list as it is now: a hook may add or remove hooks.
    const auto hooks = traceHooks_;
    for (const Hook& entry : *hooks)
        entry.hook(statement, kind);
}

bool UniConnection::textRead() const
{
    // The statement text is built only when the timed hook, or some hook, reads it.
    return timedTrace_
        || std::any_of(traceHooks_->begin(), traceHooks_->end(),
                       [](const Hook& entry) { return entry.reads == TraceReads::Text; });
}

const SqlDialect& UniConnection::dialect() const
{
    // Before any connect there is no dialect, and asking for one throws.
    if (!dialect_)
        throw Error(QStringLiteral("%1: 서버에 연결되어 있지 않습니다. '서버연결'을 누르십시오").arg(name_));
    return *dialect_;
}

void UniConnection::failStatement(const Statement& sent, const QString& driverText, const QString& queryName)
{
    const QString statement = sent.text();
    // The watchdog is checked first because, after a socket shutdown, the driver's text would
    // otherwise be matched by the tests below.
    if (watchdog_.fired()) {
        // Its sockets are shut down: the session is gone, and the server drops its unit once it runs again.
        for (UniQuery* query : queries_)
            query->Close();
        // inUnit_ is cleared without a rollback, since no statement can reach the server any more.
        // The handle stays until the next Open or Close.
        inUnit_ = false;
        open_ = false;
        // After a COMMIT that got no answer, it is unknown whether the unit was saved, and the
        // message says so.
        throw ConnectionLost(
            QStringLiteral("서버 %1에서 %2초 안에 답이 오지 않아 작업을 멈추고 연결을 끊었습니다 "
                           "(문장 시간 제한 LEDORA_STATEMENT_TIMEOUT_S). %3 서버를 확인한 뒤 '서버연결'을 다시 "
                           "누르고 작업을 다시 실행하십시오. 답이 없던 문장: %4")
                .arg(serverForMessages(server_))
                .arg(statementTimeoutSeconds())
                .arg(isCommit(statement) ? QStringLiteral("이 작업 단위가 저장되었는지는 알 수 없습니다.")
                                         : QStringLiteral("진행 중이던 작업 단위는 저장되지 않습니다."),
                     statement.simplified()));
    }
    // A lost session is recognised either by the dialect's reading of the driver text or by
    // odbcConnectionDead on the driver.
    if (dialect_ && (dialect_->isConnectionLost(driverText) || odbcConnectionDead(*db_.driver()))) {
        // The session is dead: nothing of it can be used again, its unit is gone with it on the server.
        // The handle itself is let go at the next Open or Close, after the caller's statement is released.
        for (UniQuery* query : queries_)
            query->Close();
        inUnit_ = false;
        open_ = false;
        throw ConnectionLost(QStringLiteral("서버와의 연결이 끊어졌습니다 (%1). 서버가 다시 켜진 뒤 '서버연결'을 다시 "
                                            "누르고 작업을 다시 실행하십시오. 끊어질 때의 문장: %2. 드라이버 메시지: %3")
                                 .arg(serverForMessages(server_), statement.simplified(), driverText));
    }
    // The remaining tests keep the session open, and each throws a plain Error. The last throw
    // covers any text that no test matched, so this method never returns.
    if (dialect_ && dialect_->isLockTimeout(driverText))
        throw Error(QStringLiteral("다른 프로그램이 사이트 데이터베이스에 쓰고 있어 ledora의 쓰기 잠금을 얻지 못했습니다. "
                                   "그 작업이 끝난 뒤 다시 실행하십시오 (%1: %2)")
                        .arg(statement.simplified(), driverText));
    if (dialect_ && dialect_->isStatementTimeout(driverText))
        throw Error(QStringLiteral("서버 %1에서 문장이 %2초 시간 제한(LEDORA_STATEMENT_TIMEOUT_S)을 넘어 취소되었습니다. "
                                   "진행 중이던 작업 단위는 되돌립니다. 문장: %3. 드라이버 메시지: %4")
                        .arg(serverForMessages(server_))
                        .arg(statementTimeoutSeconds())
                        .arg(statement.simplified(), driverText));
    if (dialect_ && dialect_->isReadOnlyRefusal(driverText))
        throw Error(QStringLiteral("사이트 데이터베이스 %1에 쓸 수 없습니다 (읽기 전용). 바꾸는 작업은 쓸 수 있는 "
                                   "사이트에서만 할 수 있습니다. 문장: %2. 드라이버 메시지: %3")
                        .arg(serverForMessages(server_), statement.simplified(), driverText));
    throw Error(QStringLiteral("%1: %2 (%3). 드라이버 메시지: %4")
                    .arg(queryName.isEmpty() ? name_ : queryName, statementFailure(sent),
                         statement.simplified(), driverText));
}

// Unit statements carry no rows and no query name, so a failure is reported under the connection's
// own name.
void UniConnection::sendUnitStatement(const QString& statement)
{
    trace(statement, TraceKind::Unit);
    const StatementTimer timer(timedTrace_, statement, name_);
    try {
        const StatementWatchdog::Statement watched(watchdog_);
        runner_->run(Statement(statement), nullptr);
    } catch (const StatementRunner::DriverError& e) {
        failStatement(statement, e.text);
    }
}

void UniConnection::beginUnit()
{
    if (!open_)
        throw Error(QStringLiteral("%1: 서버에 연결되어 있지 않습니다. '서버연결'을 누르십시오").arg(name_));
    if (inUnit_)
        throw Error(QStringLiteral("%1: 작업 단위가 이미 열려 있습니다").arg(name_));
    if (readOnly_)
        throw Error(QStringLiteral("%1: 서버 %2에 읽기만 하도록 연결되어 있어 ledora를 바꿀 수 없습니다")
                        .arg(name_, serverForMessages(server_)));
    // Each step is either a statement, or empty to mean the driver's own transaction call.
    const QStringList steps = dialect_->beginUnit();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (!steps[i].isEmpty()) {
            // inUnit_ is set before the first statement is sent, so rollbackUnit in the catch
            // below really sends a rollback instead of returning at once.
            if (i == 0)
                inUnit_ = true;
            try {
                sendUnitStatement(steps[i]);
            } catch (...) {
                rollbackUnit();
                throw;
            }
            continue;
        }
        trace(QStringLiteral("BEGIN"), TraceKind::Unit);
        const StatementTimer timer(timedTrace_, QStringLiteral("BEGIN"), name_);
        bool begun = false;
        {
            const StatementWatchdog::Statement watched(watchdog_);
            // db_.transaction() reports failure as false; failStatement then throws with the
            // driver's last error as its text.
            begun = db_.transaction();
        }
        if (!begun)
            failStatement(QStringLiteral("BEGIN"), StatementRunner::driverText(db_.lastError()));
        inUnit_ = true;
    }
    // An empty step list still marks the unit as open.
    inUnit_ = true;
}

void UniConnection::commitUnit()
{
    // Outside a unit, a commit does nothing.
    if (!inUnit_)
        return;
    const QString statement = dialect_->commitUnit();
    try {
        if (statement.isEmpty()) {
            trace(QStringLiteral("COMMIT"), TraceKind::Unit);
            const StatementTimer timer(timedTrace_, QStringLiteral("COMMIT"), name_);
            bool committed = false;
            {
                const StatementWatchdog::Statement watched(watchdog_);
                committed = db_.commit();
            }
            if (!committed)
                failStatement(QStringLiteral("COMMIT"), StatementRunner::driverText(db_.lastError()));
        } else {
            sendUnitStatement(statement);
        }
    } catch (...) {
        // Any failure rolls back. If failStatement found the session lost, it has already cleared
        // inUnit_, so the rollback returns at once and the original error is rethrown.
        rollbackUnit();
        throw;
    }
    inUnit_ = false;
}

bool UniConnection::rollbackUnit() noexcept
{
    if (!inUnit_)
        return true;
    // inUnit_ is cleared first, so a second call or a failure below leaves no unit recorded. A
    // return of false means the rollback was not sent or it failed.
    inUnit_ = false;
    if (!db_.isValid() || !db_.isOpen())
        return false;
    // A failed rollback leaves nothing to do here: the server drops an unfinished transaction
    // with its session, and the error that led here is the one the operator must see.
    const QString statement = dialect_->rollbackUnit();
    try {
        trace(statement.isEmpty() ? QStringLiteral("ROLLBACK") : statement, TraceKind::Unit);
    } catch (...) {
        // A trace that fails must not keep the transaction open.
    }
    // The timer and the guard live until the method returns, so the rollback itself is timed and
    // watched.
    const StatementTimer timer(timedTrace_, statement.isEmpty() ? QStringLiteral("ROLLBACK") : statement, name_);
    const StatementWatchdog::Statement watched(watchdog_);
    // An empty dialect statement means the driver's own rollback call is used.
    if (statement.isEmpty())
        return db_.rollback();
    try {
        runner_->run(Statement(statement), nullptr);
        return true;
    } catch (const StatementRunner::DriverError&) {
        return false;
    }
}

void UniConnection::run(const Statement& statement, const QString& queryName, ResultSet* rows, TraceKind kind)
{
    if (!open_)
        throw Error(QStringLiteral("%1: 서버에 연결되어 있지 않습니다. '서버연결'을 누르십시오").arg(queryName));
    // Written out only for someone who reads it: tens of thousands of statements run in a job.
    const QString text = textRead() ? statement.text() : QString();
    // When nobody reads the text, trace and the timer get an empty string.
    trace(text, kind);
    const StatementTimer timer(timedTrace_, text, queryName);
    // A statement with no sentAs runs as itself; otherwise its steps run in order. For example,
    // with two steps the first gets no ResultSet and the second fills rows.
    const std::span<const Statement> steps =
        statement.sentAs().empty() ? std::span<const Statement>(&statement, 1) : std::span(statement.sentAs());
    // A sequence drawn in several steps; outside a unit they commit together.
    const bool ownUnit = steps.size() > 1 && !inUnit_;
    // A multi-step statement outside any unit gets a unit of its own, so its steps commit or roll
    // back together.
    if (ownUnit)
        beginUnit();
    try {
        // The whole result is read now, so the rows stay as they were at open while this
        // connection changes the table (and SQLite holds no read cursor meanwhile).
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const StatementWatchdog::Statement watched(watchdog_);
            // Only the last step reads into the caller's ResultSet; earlier steps are sent without
            // one.
            ResultSet* stepRows = i + 1 == steps.size() ? rows : nullptr;
            // The dialect decides whether a step is sent as written or is first replaced by its
            // bound form.
            if (dialect_->bindsAsWritten(steps[i]))
                runner_->run(steps[i], stepRows);
            else
                runner_->run(dialect_->bound(steps[i]), stepRows);
        }
    } catch (const StatementRunner::DriverError& e) {
        if (ownUnit)
            rollbackUnit();
        // The own unit is rolled back before failStatement throws, and the error names the whole
        // statement, not the step that failed.
        failStatement(statement, e.text, queryName);
    }
    // A sequence kept as a table yields nothing when its one row is missing; Oracle always yields a value.
    if (rows && steps.size() > 1 && rows->empty()) {
        // This is reached only when every step ran. An own unit is rolled back, so nothing of the
        // failed draw is kept.
        if (ownUnit)
            rollbackUnit();
        QStringList texts;
        for (const Statement& step : steps)
            texts << step.text();
        throw Error(QStringLiteral("%1: 시퀀스 표에 값이 없어 새 번호를 받지 못했습니다 (%2)")
                        .arg(queryName, texts.join(QStringLiteral("; "))));
    }
    // Only a unit begun here is committed here; inside the caller's unit, the steps commit with
    // that unit.
    if (ownUnit)
        commitUnit();
}

void UniConnection::attach(UniQuery* query)
{
    // These pointers are not owned. A query must detach before it is destroyed, since Close and
    // failStatement call Close on every attached query.
    queries_.push_back(query);
}

void UniConnection::detach(UniQuery* query)
{
    // Every entry for the query is removed, so one detach undoes a double attach.
    queries_.erase(std::remove(queries_.begin(), queries_.end(), query), queries_.end());
}

} // namespace ledora
