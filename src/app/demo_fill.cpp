/*
 * Puts the demo site onto an empty server. createDemoSite first writes it to an SQLite file in a
 * temporary folder, and DemoFile reads that file back as insert statements. fillDemoSite refuses a
 * site whose ledora, vesk or total table has rows. It then creates each oh* delivery table with
 * its indexes and copies every row in one unit. If that fails, it drops the tables it made. Last,
 * it draws the record-number sequence past the demo's highest rno.
 */
#include "app/demo_fill.h"

#include "core/error.h"
#include "data/data_module.h"
#include "data/provider.h"
#include "data/record_number.h"
#include "data/sql_text.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

namespace ledora {

namespace {

// A value as a statement literal that every engine reads back as it was.
QString literal(const QVariant& value)
{
    // Checked before the type, because a null value can still carry Int or Double, and it must
    // come out as NULL rather than 0.
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return exactFloatText(value.toDouble());
    default:
        // Text and every other type are quoted after sqlText handles them.
        return QLatin1Char('\'') + sqlText(value.toString()) + QLatin1Char('\'');
    }
}

// The demo site made as a file first, read table by table.
class DemoFile {
public:
    // A fresh UUID names the connection, so it cannot collide with another connection in Qt's
    // registry of named connections.
    explicit DemoFile(const QString& path) : name_(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        if (!db.open())
            throw Error(
                QStringLiteral("데모 사이트 파일을 읽을 수 없습니다: %1 (%2)").arg(path, db.lastError().text()));
    }
    ~DemoFile() { QSqlDatabase::removeDatabase(name_); }
    DemoFile(const DemoFile&) = delete;
    DemoFile& operator=(const DemoFile&) = delete;

    QSqlQuery select(const QString& statement) const
    {
        // false means no reopening, because the constructor has already opened the connection.
        QSqlQuery query(QSqlDatabase::database(name_, false));
        query.setForwardOnly(true);
        if (!query.exec(statement))
            throw Error(statement + QStringLiteral(": ") + query.lastError().text());
        return query;
    }

    // One insert per row of the table, in the site's own column names.
    QStringList inserts(const QString& table) const
    {
        QSqlQuery query = select(QStringLiteral("SELECT * FROM %1").arg(table));
        QStringList columns;
        // Columns keep the file's order, so value i below belongs to column i.
        for (int i = 0; i < query.record().count(); ++i)
            columns << query.record().fieldName(i);
        const QString head = QStringLiteral("insert into %1 (%2) values (").arg(table, columns.join(QLatin1Char(',')));
        QStringList statements;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < columns.size(); ++i)
                values << literal(query.value(i));
            statements << head + values.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        return statements;
    }

private:
    QString name_;
};

// A delivery table in types every engine knows (as the site schemas' model).
QStringList deliveryTable(const QString& table)
{
    return {QStringLiteral("create table %1 (ocode varchar(20), code varchar(40), rno integer, dday varchar(8), "
                           "many numeric, onecost numeric, vat numeric)")
                .arg(table),
            QStringLiteral("create index %1_ocode_code_ix on %1 (ocode, code)").arg(table),
            QStringLiteral("create index %1_rno_ix on %1 (rno)").arg(table)};
}

} // namespace

void fillDemoSite(const QString& host, const DemoSiteOptions& options)
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw Error(QStringLiteral("임시 폴더를 만들 수 없습니다: %1").arg(scratch.errorString()));
    const QString file = scratch.filePath(QStringLiteral("demo-site.db"));
    createDemoSite(file, options);
    // demo is declared after scratch, so its connection is removed before the temporary folder and
    // its file go away.
    const DemoFile demo(file);

    TDataModule2 data;
    UniConnection& site = data.UniConnection1;
    site.setServer(serverAddressOf(host));
    site.setUsername(QStringLiteral("harbotex"));
    site.setPassword(QStringLiteral("harbotex"));
    site.Open();
    const QString server = serverForMessages(site.Server());
    const QString name = QStringLiteral("demo-site");

    // Only a site with nothing in it: the demo's rows are never mixed with anyone's.
    for (const char* table : {"ledora", "vesk", "total"}) {
        UniQuery& count = data.UniQuery1;
        count.SQL.Clear();
        count.SQL.Add(QStringLiteral("select count(*) as cnt from %1").arg(QLatin1String(table)));
        count.Open();
        // Any row in any of the three tables stops the fill before anything has been created.
        if (count.FieldByName(QStringLiteral("cnt")).AsInteger() != 0)
            throw Error(QStringLiteral("서버 %1의 %2 테이블이 비어 있지 않습니다: 데모 데이터는 빈 사이트에만 넣습니다")
                            .arg(server, QLatin1String(table)));
    }

    QStringList tables;
    // Only tables whose names start with oh are the delivery tables, and ordering by name fixes
    // the order in which they are created and filled.
    for (QSqlQuery query = demo.select(
             QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'oh%' ORDER BY name"));
         query.next();)
        tables << query.value(0).toString();
    // Tables first, outside the unit (Oracle commits at every DDL statement); those made here go again
    // when the rows cannot all go in.
    QStringList made;
    // The tables that could not be dropped, with why.
    const auto dropMade = [&] {
        QStringList left;
        for (const QString& table : std::as_const(made)) {
            try {
                site.run(QStringLiteral("drop table ") + table, name);
            } catch (const Error& error) {
                left << table + QStringLiteral(" (") + error.message() + QLatin1Char(')');
            }
        }
        return left;
    };
    try {
        for (const QString& table : std::as_const(tables)) {
            const QStringList statements = deliveryTable(table);
            site.run(statements.first(), name);
            // A table is recorded right after its create, before its indexes, so a failing index
            // still gets the table dropped.
            made << table;
            for (const QString& index : statements.mid(1))
                site.run(index, name);
        }
        site.beginUnit();
        try {
            // The three site tables go before the delivery tables. Any failure rolls back every
            // row and is rethrown to the outer handler, which drops the tables.
            for (const QString& table :
                 QStringList{QStringLiteral("vesk"), QStringLiteral("total"), QStringLiteral("ledora")} + tables)
                for (const QString& insert : demo.inserts(table))
                    site.run(insert, name);
            site.commitUnit();
        } catch (...) {
            site.rollbackUnit();
            throw;
        }
    } catch (const std::exception& error) {
        const QStringList left = dropMade();
        // When every made table is dropped, the original error goes on unchanged. Otherwise the
        // tables left behind are added to its message.
        if (left.isEmpty())
            throw;
        throw Error(messageOf(error) + QStringLiteral("\n만든 납품 테이블을 지우지 못했습니다: ")
                    + left.join(QStringLiteral(", ")));
    }

    // The sequence past the demo's record numbers, drawn as the jobs draw.
    QSqlQuery highest = demo.select(QStringLiteral("SELECT coalesce(max(rno), 0) FROM ledora"));
    // coalesce gives 0 when the demo has no ledora rows, so last is 0 and the loop below still
    // draws once.
    highest.next();
    const qint64 last = highest.value(0).toLongLong();
    // At least one draw is made, and drawing continues until LEDORA_rno1 is past the demo's
    // highest record number.
    do
        LEDORA_sequence(data);
    while (LEDORA_rno1 <= last);
}

} // namespace ledora
