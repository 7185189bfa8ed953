#include "data/uni_connection.h"

#include "core/error.h"
#include "data/provider.h"
#include "data/sql_dialect.h"
#include "data/uni_query.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>

namespace ledora {

namespace {

QString nextConnectionId(const QString& name)
{
    static std::atomic<int> counter{0};
    return QStringLiteral("ledora-%1-%2").arg(name).arg(++counter);
}

QString errorMessage(const QSqlError& error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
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

void UniConnection::Open()
{
    if (open_)
        return;
    const ProviderSettings provider = chooseProvider(server_, username_, password_);

    db_ = QSqlDatabase::addDatabase(provider.driver, connectionId_);
    if (!db_.isValid()) {
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionId_);
        throw Error(QStringLiteral("Qt 드라이버 %1을 불러올 수 없습니다 (플러그인이 쓰는 라이브러리가 없을 수 있습니다).")
                        .arg(provider.driver));
    }
    db_.setDatabaseName(provider.databaseName);
    if (!provider.hostName.isEmpty())
        db_.setHostName(provider.hostName);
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

    if (!db_.open()) {
        QString message = errorMessage(db_.lastError());
        if (provider.kind == ProviderKind::Oracle && provider.driver == QLatin1String("QODBC") &&
            (message.contains(QLatin1String("IM002")) ||
             message.contains(QLatin1String("not found"), Qt::CaseInsensitive)))
            message += QStringLiteral(
                " (Oracle ODBC 드라이버 '%1'이 등록되어 있지 않습니다: Oracle Instant Client ODBC를 설치하고 "
                "odbcinst.ini에 그 이름으로 등록하거나, 환경 변수 LEDORA_ORACLE_ODBC_DRIVER에 등록된 이름을 "
                "지정하십시오.)")
                           .arg(qEnvironmentVariable("LEDORA_ORACLE_ODBC_DRIVER", QStringLiteral("Oracle")));
        if (message.isEmpty())
            message = QStringLiteral("%1에 연결할 수 없습니다.").arg(server_);
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionId_);
        throw Error(message);
    }
    dialect_ = SqlDialect::forDriver(*db_.driver());
    open_ = true;
    inUnit_ = false;
    sent_ = 0;
}

void UniConnection::Close()
{
    for (UniQuery* query : queries_)
        query->Close();
    if (inUnit_)
        rollbackUnit();
    if (db_.isValid()) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionId_);
    }
    open_ = false;
}

bool UniConnection::Connected() const
{
    return open_;
}

void UniConnection::trace(const QString& statement, TraceKind kind) const
{
    if (trace_)
        trace_(statement, kind);
}

const SqlDialect& UniConnection::dialect() const
{
    if (!dialect_)
        throw Error(QStringLiteral("%1: 서버에 연결되어 있지 않습니다").arg(name_));
    return *dialect_;
}

QStringList UniConnection::translateSteps(const QString& statement) const
{
    return dialect_ ? dialect_->translate(statement) : QStringList{statement};
}

void UniConnection::failStatement(const QString& statement, const QString& driverText)
{
    if (dialect_ && dialect_->isLockTimeout(driverText))
        throw Error(QStringLiteral("다른 프로그램이 사이트 데이터베이스에 쓰고 있어 ledora의 쓰기 잠금을 얻지 못했습니다. "
                                   "그 작업이 끝난 뒤 다시 실행하십시오 (%1: %2)")
                        .arg(statement.simplified(), driverText));
    throw Error(driverText);
}

void UniConnection::sendUnitStatement(const QString& statement)
{
    trace(statement, TraceKind::Unit);
    ++sent_;
    QSqlQuery query(db_);
    if (!query.exec(statement))
        failStatement(statement, errorMessage(query.lastError()));
}

void UniConnection::beginUnit()
{
    if (!open_)
        throw Error(QStringLiteral("%1: 서버에 연결되어 있지 않습니다").arg(name_));
    if (inUnit_)
        throw Error(QStringLiteral("%1: 작업 단위가 이미 열려 있습니다").arg(name_));
    const QStringList steps = dialect_->beginUnit();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (!steps[i].isEmpty()) {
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
        if (!db_.transaction())
            failStatement(QStringLiteral("BEGIN"), errorMessage(db_.lastError()));
        inUnit_ = true;
    }
    inUnit_ = true;
}

void UniConnection::commitUnit()
{
    if (!inUnit_)
        return;
    const QString statement = dialect_->commitUnit();
    try {
        if (statement.isEmpty()) {
            trace(QStringLiteral("COMMIT"), TraceKind::Unit);
            if (!db_.commit())
                failStatement(QStringLiteral("COMMIT"), errorMessage(db_.lastError()));
        } else {
            sendUnitStatement(statement);
        }
    } catch (...) {
        rollbackUnit();
        throw;
    }
    inUnit_ = false;
}

bool UniConnection::rollbackUnit() noexcept
{
    if (!inUnit_)
        return true;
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
    if (statement.isEmpty())
        return db_.rollback();
    QSqlQuery query(db_);
    return query.exec(statement);
}

void UniConnection::run(const QString& statement, const QString& queryName, QStringList* columns,
                        std::vector<std::vector<QVariant>>* rows, TraceKind kind)
{
    if (!open_)
        throw Error(QStringLiteral("%1: 서버에 연결되어 있지 않습니다").arg(queryName));
    trace(statement, kind);
    const QStringList steps = translateSteps(statement);
    sent_ += steps.size();
    // A translated sequence draw is several statements; outside a unit they commit together.
    const bool ownUnit = steps.size() > 1 && !inUnit_;
    if (ownUnit)
        beginUnit();
    const auto fail = [&](const QSqlError& error) {
        const QString message = errorMessage(error);
        if (ownUnit)
            rollbackUnit();
        failStatement(statement, message);
    };

    QSqlQuery query(db_);
    query.setForwardOnly(true);
    for (const QString& step : steps)
        if (!query.exec(step))
            fail(query.lastError());
    if (rows) {
        // The whole result is read now and the statement released, so the rows stay as they were at
        // open while this connection changes the table (and SQLite holds no read cursor meanwhile).
        const QSqlRecord record = query.record();
        const int count = record.count();
        columns->clear();
        for (int i = 0; i < count; ++i)
            columns->append(record.fieldName(i));
        rows->clear();
        while (query.next()) {
            std::vector<QVariant>& row = rows->emplace_back();
            row.reserve(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                row.push_back(query.value(i));
        }
        if (query.lastError().isValid())
            fail(query.lastError());
        // A sequence kept as a table yields nothing when its one row is missing; Oracle always yields a value.
        if (steps.size() > 1 && rows->empty()) {
            if (ownUnit)
                rollbackUnit();
            throw Error(QStringLiteral("%1: 시퀀스 표에 값이 없어 새 번호를 받지 못했습니다 (%2)")
                            .arg(queryName, steps.join(QStringLiteral("; "))));
        }
    }
    query.finish();
    if (ownUnit)
        commitUnit();
}

void UniConnection::attach(UniQuery* query)
{
    queries_.push_back(query);
}

void UniConnection::detach(UniQuery* query)
{
    queries_.erase(std::remove(queries_.begin(), queries_.end(), query), queries_.end());
}

} // namespace ledora
