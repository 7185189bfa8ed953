#include "jobs/price_registration.h"

#include "core/error.h"
#include "data/data_module.h"
#include "data/record_number.h"
#include "data/sql_text.h"
#include "data/unit_of_work.h"
#include "jobs/delivery_table.h"
#include "jobs/highest_price.h"
#include "jobs/journal_rows.h"
#include "jobs/registration_batch.h"
#include "core/progress_sink.h"
#include "jobs/statement.h"
#include "journal/change_journal.h"
#include "report/event_log.h"

#include <QSet>

namespace ledora {

namespace {

const QString io_sql = QStringLiteral("('O','I')");

// Blank means nothing but characters at or below U+0020 (a NULL code reads as empty).
bool isBlank(const QString& code)
{
    for (const QChar c : code) {
        if (c.unicode() > 0x20)
            return false;
    }
    return true;
}

Statement customerAndCode(const QString& ocode_temp, const QString& code_temp)
{
    return pairCondition(QStringLiteral("ocode"), ocode_temp, QStringLiteral("code"), code_temp);
}

} // namespace

PriceRegistration::PriceRegistration(TDataModule2& data, EventLog& log, ProgressSink& progress)
    : JobRun(data, log, progress)
{
}

PriceRegistration::~PriceRegistration() = default;

void PriceRegistration::run()
{
    summary_ = Summary();
    startJournal(QStringLiteral("register"));
    UniQuery& customers = data_.UniQuery1;
    setStatement(customers, {QStringLiteral("select count(*) as cnt from ") + readFrom(QStringLiteral("vesk")),
                             QStringLiteral("where io in ") + io_sql});
    customers.Open();
    progress_.setMaxValue(customers.FieldByName(QStringLiteral("cnt")).AsInteger());
    progress_.setProgress(0);

    setStatement(customers, {QStringLiteral("select * from ") + readFrom(QStringLiteral("vesk")),
                             QStringLiteral("where io in ") + io_sql});
    customers.Open();
    // The customers as the server returned them; a code unfit for a table name stops the job at its
    // customer, before any statement is built with it.
    std::vector<Customer> list;
    for (; !customers.Eof(); customers.Next())
        list.push_back(Customer{text(customers, "ocode"), text(customers, "oname"), QString()});

    for (std::size_t first = 0; first < list.size();) {
        const std::size_t batchTo = route_ == JobRoute::SetBased ? batchEnd(list, first) : first;
        std::size_t end = first + 1;
        bool done = false;
        if (batchTo > first) {
            end = batchTo;
            RegistrationBatch batch(data_, log_, units_, *journal_, summary_,
                                    today_().toString(QStringLiteral("yyyyMMdd")));
            done = batch.run({list.begin() + static_cast<std::ptrdiff_t>(first),
                              list.begin() + static_cast<std::ptrdiff_t>(end)});
            if (done) {
                summary_.customers += static_cast<int>(end - first);
                progress_.addProgress(static_cast<int>(end - first));
            }
        }
        // What the batch left goes customer by customer, the statements giving their messages.
        for (std::size_t i = first; i < end && !done; ++i) {
            Customer& customer = list[i];
            customer.deliveryTable = tableSuffix(customer.ocode_temp);
            progress_.addProgress(1);
            ++summary_.customers;
            treatCustomer(customer);
            if (i + 1 < end && stopRequested(summary_.stopped))
                return;
        }
        first = end;
        if (stopRequested(summary_.stopped))
            return;
    }
}

std::size_t PriceRegistration::batchEnd(const std::vector<Customer>& customers, std::size_t first) const
{
    // A customer met twice sees its own first registrations: the second time starts a new batch.
    QSet<QString> codes;
    std::size_t end = first;
    for (; end < customers.size() && end < first + static_cast<std::size_t>(batchSize_); ++end) {
        const QString& ocode = customers[end].ocode_temp;
        if (codes.contains(ocode) || !fitsTableName(ocode))
            break;
        codes.insert(ocode);
    }
    return end;
}

void PriceRegistration::treatCustomer(const Customer& customer)
{
    // The customer's registrations land together, and the lock makes "not registered yet, so
    // insert" hold against a second program registering the same customer.
    units_.runOpening([&](UnitRunner::Opener& unit) { registerMissingCodes(customer, unit); },
               [&](const QString& why) { return registrationUndoneEntry(customer, why); },
               {&summary_.registered});
}

void PriceRegistration::registerMissingCodes(const Customer& customer, UnitRunner::Opener& unit)
{
    gcode_array_.clear();
    UniQuery& deliveries = data_.UniQuery2;
    setStatement(deliveries, {QStringLiteral("select * from ") + readFrom(QStringLiteral("OH") + customer.deliveryTable),
                              QStringLiteral("where ocode = ") + compared(customer.ocode_temp),
                              QStringLiteral("order by rno")});
    // A customer has thousands of deliveries, and only their codes are read here.
    deliveries.keepOnly({QStringLiteral("code")});
    openDeliveryTable(deliveries, customer.ocode_temp, customer.oname_temp,
                      QStringLiteral("OH") + customer.deliveryTable);
    for (; !deliveries.Eof(); deliveries.Next()) {
        const QString code_temp = text(deliveries, "code");
        // A code counts as taken even when blank or registered, so later records skip it cheaply.
        if (!gcode_array_.take(code_temp))
            continue;
        ++summary_.codes;
        if (isBlank(code_temp) || isRegistered(customer, code_temp))
            continue;
        // A customer with nothing to register takes no lock. The count that found the code missing
        // is asked again under the lock, where no other program can register it meanwhile.
        if (!unit.opened()) {
            unit.open();
            if (isRegistered(customer, code_temp))
                continue;
        }
        registerCode(customer, code_temp);
    }
}

bool PriceRegistration::isRegistered(const Customer& customer, const QString& code_temp)
{
    UniQuery& query = data_.UniQuery3;
    setStatement(query, {QStringLiteral("select count(*) as cnt from ") + readFrom(QStringLiteral("ledora")),
                         customerAndCode(customer.ocode_temp, code_temp)});
    query.Open();
    return query.FieldByName(QStringLiteral("cnt")).AsInteger() != 0;
}

void PriceRegistration::registerCode(const Customer& customer, const QString& code_temp)
{
    UniQuery& query = data_.UniQuery3;
    setStatement(query, {QStringLiteral("select * from ") + readFrom(QStringLiteral("oh") + customer.deliveryTable),
                         customerAndCode(customer.ocode_temp, code_temp),
                         QStringLiteral("order by rno")});
    const HighestPrice best = selectHighestPrice(query, QStringLiteral("oh") + customer.deliveryTable, code_temp);
    const ItemTexts item = readItemTexts(code_temp);
    event_data = registrationEntry(customer, code_temp, item, best);
    log_.save(event_data);
    ++summary_.entries;

    LEDORA_sequence(data_);
    setStatement(query, {QStringLiteral("insert into ") + insertInto(QStringLiteral("LEDORA")),
                         QStringLiteral("(") + kRegistrationColumns + QStringLiteral(")"), QStringLiteral(" values"),
                         Statement::list(registrationValues(LEDORA_rno1, customer, code_temp, best, item,
                                                      today_().toString(QStringLiteral("yyyyMMdd"))))});
    query.ExecSQL();
    // The new row as the database holds it; a second row under its number means the number was in
    // use already, and the unit must not stand.
    const qint32 number = LEDORA_rno1;
    const std::vector<JournalRow> inserted =
        readLedoraRows(data_.UniConnection1, QStringLiteral("where rno = ") + SqlValue::integer(number));
    if (inserted.size() > 1)
        throw recordNumberInUse(data_, number);
    if (inserted.size() != 1)
        throw Error(QStringLiteral("거래선 %1 품목 %2: 번호 %3으로 등록한 행이 ledora에 %4개 있습니다")
                        .arg(customer.ocode_temp, code_temp, QString::number(LEDORA_rno1),
                             QString::number(inserted.size())));
    journal_->add(JournalRecord{std::nullopt, inserted.front()});
    ++summary_.registered;
}

ItemTexts PriceRegistration::readItemTexts(const QString& code_temp)
{
    // Empty unless the item master has the code: never the texts of an earlier code.
    ItemTexts item;
    UniQuery& query = data_.UniQuery3;
    setStatement(query, {QStringLiteral("select * from ") + readFrom(QStringLiteral("total")),
                         QStringLiteral("where code = ") + compared(code_temp) + QStringLiteral(" and s = 'G'")});
    for (query.Open(); !query.Eof(); query.Next())
        item = ItemTexts::of(query);
    return item;
}

} // namespace ledora
