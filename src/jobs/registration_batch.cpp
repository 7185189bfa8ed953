#include "jobs/registration_batch.h"

#include "core/error.h"
#include "data/data_module.h"
#include "data/record_number.h"
#include "data/sql_dialect.h"
#include "data/sql_text.h"
#include "jobs/journal_rows.h"
#include "jobs/statement.h"
#include "journal/change_journal.h"
#include "report/event_log.h"

#include <QHash>
#include <map>

namespace ledora {

namespace {

// How many codes one read names at most, and how many rows one insert carries.
constexpr std::size_t kCodesPerRead = 2000;
constexpr std::size_t kRowsPerInsert = 200;

bool isBlank(const QString& code)
{
    for (const QChar c : code) {
        if (c.unicode() > 0x20)
            return false;
    }
    return true;
}

// A change seen under the lock that the reads before it did not show.
class ChangedMeanwhile : public Error {
public:
    ChangedMeanwhile() : Error(QStringLiteral("다른 프로그램이 같은 거래선의 단가를 그사이 등록했습니다")) {}
};

} // namespace

RegistrationBatch::RegistrationBatch(TDataModule2& data, EventLog& log, UnitRunner& units, ChangeJournal& journal,
                                     PriceRegistration::Summary& summary, QString day)
    : data_(data), log_(log), units_(units), journal_(journal), summary_(summary), day_(std::move(day))
{
}

bool RegistrationBatch::run(std::vector<RegistrationCustomer> customers)
{
    customers_ = std::move(customers);
    for (RegistrationCustomer& customer : customers_)
        customer.deliveryTable = tableSuffix(customer.ocode_temp);
    bool logged = false;
    try {
        int taken = 0;
        const std::vector<Wanted> wanted = decide(&taken);
        if (!wanted.empty()) {
            std::vector<Registration> registrations = readRegistrations(wanted);
            std::vector<std::size_t> changing;
            for (const Wanted& w : wanted)
                changing.push_back(w.customer);
            units_.runBatch(
                [&](UnitRunner::Opener& unit) {
                    unit.open();
                    // Asked again under the lock, where no other program registers meanwhile.
                    checkStillMissing(wanted);
                    write(registrations, logged);
                },
                [&](const QString& why) {
                    QStringList entries;
                    if (logged) {
                        for (std::size_t i : changing)
                            entries << registrationUndoneEntry(customers_[i], why);
                    }
                    return entries;
                },
                {&summary_.registered});
        }
        summary_.codes += taken;
    } catch (const ConnectionLost&) {
        throw;
    } catch (const Error&) {
        if (logged)
            throw;
        return false;
    }
    return true;
}

std::vector<RegistrationBatch::Wanted> RegistrationBatch::decide(int* taken)
{
    // Per customer each code once, with where its first delivery stands in the order of the
    // delivery rno and the count of its price rows: the count the statement route asks code by code.
    Statement read;
    for (std::size_t k = 0; k < customers_.size(); ++k) {
        const RegistrationCustomer& customer = customers_[k];
        if (k > 0)
            read += QStringLiteral("\nunion all\n");
        read += QStringLiteral("select %1 as k, code, min(rno) as first, count(*) - count(rno) as unnumbered, "
                               "(select count(*) from ledora l where l.ocode = ")
                    .arg(k)
            + compared(customer.ocode_temp) + QStringLiteral(" and l.code = d.code) as cnt from ")
            + Statement::table(Act::Read, QStringLiteral("OH") + customer.deliveryTable)
            + QStringLiteral(" d where d.ocode = ") + compared(customer.ocode_temp) + QStringLiteral(" group by code");
    }
    UniQuery& query = data_.UniQuery2;
    setStatement(query, {read});
    query.Open();

    struct Code {
        QString code;
        bool numbered;     // some delivery of the code has an rno
        qint64 first;      // the lowest rno
        bool unnumbered;   // some delivery has none
        bool registered;
    };
    std::vector<std::vector<Code>> perCustomer(customers_.size());
    for (; !query.Eof(); query.Next()) {
        const auto k = static_cast<std::size_t>(query.FieldByName(QStringLiteral("k")).AsInteger());
        const UniField first = query.FieldByName(QStringLiteral("first"));
        perCustomer.at(k).push_back(Code{text(query, "code"), !first.IsNull(), first.IsNull() ? 0 : first.AsInteger(),
                                         query.FieldByName(QStringLiteral("unnumbered")).AsInteger() != 0,
                                         query.FieldByName(QStringLiteral("cnt")).AsInteger() != 0});
    }

    // Where a code is first met when the deliveries come ordered by rno, as the engine orders them:
    // deliveries without an rno come before all others on some engines, after them on others.
    const bool nullsFirst = data_.UniConnection1.dialect().nullsSortFirst();
    const auto place = [nullsFirst](const Code& c) {
        if (nullsFirst)
            return std::pair<int, qint64>(c.unnumbered ? 0 : 1, c.first);
        return std::pair<int, qint64>(c.numbered ? 0 : 1, c.first);
    };
    std::vector<Wanted> wanted;
    for (std::size_t k = 0; k < perCustomer.size(); ++k) {
        std::vector<Code>& codes = perCustomer[k];
        std::stable_sort(codes.begin(), codes.end(),
                         [&](const Code& a, const Code& b) { return place(a) < place(b); });
        FirstMetCodes seen;
        for (const Code& c : codes) {
            // A NULL code reads as empty, as the statement route reads it: taken once with the empty ones.
            if (!seen.take(c.code))
                continue;
            if (taken)
                ++*taken;
            if (isBlank(c.code) || c.registered)
                continue;
            if (wanted.empty() || wanted.back().customer != k)
                wanted.push_back(Wanted{k, {}});
            wanted.back().codes.push_back(c.code);
        }
    }
    return wanted;
}

void RegistrationBatch::checkStillMissing(const std::vector<Wanted>& wanted)
{
    // Under the lock: none of the codes found missing has a price row now.
    Statement read = QStringLiteral("select ocode, code from ") + readFrom(QStringLiteral("ledora"))
        + QStringLiteral(" where ");
    for (std::size_t n = 0; n < wanted.size(); ++n) {
        if (n > 0)
            read += QStringLiteral(" or ");
        read += QStringLiteral("(ocode = ") + compared(customers_[wanted[n].customer].ocode_temp)
            + QStringLiteral(" and ") + inLists(QStringLiteral("code"), wanted[n].codes) + QStringLiteral(")");
    }
    UniQuery& query = data_.UniQuery2;
    setStatement(query, {read});
    query.Open();
    if (!query.Eof())
        throw ChangedMeanwhile();
}

std::vector<RegistrationBatch::Registration>
RegistrationBatch::readRegistrations(const std::vector<Wanted>& wanted)
{
    std::vector<Registration> registrations;
    // Where each customer's registrations start, for the prices read back by (customer, code).
    std::map<std::pair<std::size_t, QString>, std::size_t> at;
    std::vector<QString> itemCodes;
    QSet<QString> itemSeen;
    for (const Wanted& w : wanted) {
        for (const QString& code : w.codes) {
            at[{w.customer, code}] = registrations.size();
            registrations.push_back(Registration{w.customer, code, {}, {}});
            if (!itemSeen.contains(code)) {
                itemSeen.insert(code);
                itemCodes.push_back(code);
            }
        }
    }

    // Price histories, a few customers per read, each customer's records by delivery rno.
    UniQuery& query = data_.UniQuery3;
    for (std::size_t first = 0; first < wanted.size();) {
        Statement read;
        std::size_t codes = 0;
        std::size_t end = first;
        for (; end < wanted.size() && (end == first || codes + wanted[end].codes.size() <= kCodesPerRead); ++end) {
            const Wanted& w = wanted[end];
            const RegistrationCustomer& customer = customers_[w.customer];
            codes += w.codes.size();
            if (end > first)
                read += QStringLiteral("\nunion all\n");
            read += QStringLiteral("select %1 as k, code, onecost, vat, rno from ").arg(w.customer)
                + Statement::table(Act::Read, QStringLiteral("oh") + customer.deliveryTable)
                + QStringLiteral(" where ocode = ") + compared(customer.ocode_temp) + QStringLiteral(" and ")
                + inLists(QStringLiteral("code"), w.codes);
        }
        read += QStringLiteral("\norder by 1, 5");
        setStatement(query, {read});
        for (query.Open(); !query.Eof(); query.Next()) {
            const std::size_t k = static_cast<std::size_t>(query.FieldByName(QStringLiteral("k")).AsInteger());
            const QString code = text(query, "code");
            const auto found = at.find({k, code});
            if (found == at.end())
                continue;  // a code the server takes as equal but is not the same text
            registrations[found->second].best.take(query, QStringLiteral("oh") + customers_[k].deliveryTable, code);
        }
        first = end;
    }

    // Item texts: the last row of kind G the server returns for a code.
    QHash<QString, ItemTexts> items;
    for (std::size_t first = 0; first < itemCodes.size(); first += kCodesPerRead) {
        const std::vector<QString> part(itemCodes.begin() + static_cast<std::ptrdiff_t>(first),
                                        itemCodes.begin()
                                            + static_cast<std::ptrdiff_t>(std::min(itemCodes.size(), first + kCodesPerRead)));
        setStatement(query, {QStringLiteral("select * from ") + readFrom(QStringLiteral("total")),
                             QStringLiteral("where ") + inLists(QStringLiteral("code"), part) + QStringLiteral(" and s = 'G'")});
        for (query.Open(); !query.Eof(); query.Next())
            items.insert(text(query, "code"), ItemTexts::of(query));
    }
    for (Registration& registration : registrations)
        registration.item = items.value(registration.code);
    return registrations;
}

void RegistrationBatch::write(std::vector<Registration>& registrations, bool& logged)
{
    const std::vector<qint32> numbers = drawRecordNumbers(data_, static_cast<int>(registrations.size()));
    UniQuery& query = data_.UniQuery3;
    for (std::size_t first = 0; first < registrations.size(); first += kRowsPerInsert) {
        std::vector<std::vector<SqlValue>> rows;
        for (std::size_t i = first; i < registrations.size() && i < first + kRowsPerInsert; ++i) {
            const Registration& r = registrations[i];
            rows.push_back(registrationValues(numbers[i], customers_[r.customer], r.code, r.best, r.item, day_));
        }
        setStatement(query, {data_.UniConnection1.dialect().insertRows(QStringLiteral("LEDORA"), kRegistrationColumns, rows)});
        query.ExecSQL();
    }

    // The new rows as the database holds them; a second row under a number means it was in use.
    std::map<qint32, std::vector<JournalRow>> inserted;
    for (std::size_t first = 0; first < numbers.size(); first += kCodesPerRead) {
        std::vector<SqlValue> values;
        for (std::size_t i = first; i < numbers.size() && i < first + kCodesPerRead; ++i)
            values.push_back(SqlValue::integer(numbers[i]));
        for (JournalRow& row : readLedoraRows(data_.UniConnection1, QStringLiteral("where rno in ") + valueList(values)))
            inserted[row.value(QStringLiteral("rno")).toInt()].push_back(std::move(row));
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::vector<JournalRow>& rows = inserted[numbers[i]];
        if (rows.size() > 1)
            throw recordNumberInUse(data_, numbers[i]);
        if (rows.size() != 1)
            throw Error(QStringLiteral("거래선 %1 품목 %2: 번호 %3으로 등록한 행이 ledora에 %4개 있습니다")
                            .arg(customers_[registrations[i].customer].ocode_temp, registrations[i].code,
                                 QString::number(numbers[i]), QString::number(rows.size())));
    }

    // The entries, in the order the statement route writes them, each before its unit commits.
    logged = true;
    for (std::size_t i = 0; i < registrations.size(); ++i) {
        const Registration& r = registrations[i];
        event_data = registrationEntry(customers_[r.customer], r.code, r.item, r.best);
        log_.save(event_data);
        ++summary_.entries;
        journal_.add(JournalRecord{std::nullopt, inserted[numbers[i]].front()});
        ++summary_.registered;
    }
}

} // namespace ledora
