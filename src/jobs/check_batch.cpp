/*
 * Runs the set-based duplicate check on a batch of groups. run takes groups from the front through
 * take, which gives each customer-item pair one slot in pairs_ and one Treated per group.
 * readMasterData and readDeliveries then fill in names and deliveries. Only when some pair is to
 * be renumbered do chooseBestPrices and repair run, inside one unit. report writes the grid, the
 * summary counts and the progress from treated_ and pairs_, so it comes last. An Error raised
 * before report begins hands the taken groups back to the statement route.
 */
#include "jobs/check_batch.h"

#include "core/error.h"
#include "core/progress_sink.h"
#include "data/data_module.h"
#include "data/record_number.h"
#include "data/sql_dialect.h"
#include "data/sql_text.h"
#include "data/uni_connection.h"
#include "jobs/journal_rows.h"
#include "jobs/registration_rows.h"
#include "jobs/statement.h"
#include "journal/change_journal.h"
#include "report/event_log.h"
#include "report/result_grid.h"

#include <QHash>
#include <map>

namespace ledora {

namespace {

// Arms of one union and pairs of one update at most (SQLite takes 500 arms in a compound select).
constexpr std::size_t kArmsPerRead = 200;
// Each update carries up to 25 pairs, each adding a when arm to the rno, cost and vat cases and a
// term to the where clause. The re-read by new numbers takes five times as many numbers per
// in-list.
constexpr std::size_t kPairsPerUpdate = 25;

// Thrown under the lock when the price rows read again differ from those that decided the repairs;
// logged is still false at that point.
class ChangedMeanwhile : public Error {
public:
    ChangedMeanwhile() : Error(QStringLiteral("다른 프로그램이 중복 번호의 단가 행을 그사이 바꿨습니다")) {}
};

QString pairKey(const QString& ocode, const QString& code)
{
    // The unit separator keeps apart pairs that plain joining would merge: ocode "ab" with code
    // "c" and ocode "a" with code "bc" give different keys.
    return ocode + QChar(0x1f) + code;
}

// Condition matching one customer-item pair, used by repair both in where clauses and in the when
// arms of its cases.
Statement pairTest(const QString& ocode, const QString& code)
{
    return QStringLiteral("ocode = ") + compared(ocode) + QStringLiteral(" and code = ") + compared(code);
}

// Compares only customer, item, cost and tax, position by position. Lists of different lengths are
// unequal, so a row added or removed since the first read counts as a change.
bool sameRows(const std::vector<DuplicateCheck::PriceRow>& a, const std::vector<DuplicateCheck::PriceRow>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.ocode_temp == y.ocode_temp && x.gcode_temp == y.gcode_temp && x.cost_temp == y.cost_temp
            && x.vat_temp == y.vat_temp;
    });
}

} // namespace

CheckBatch::Outcome CheckBatch::run(const std::vector<Group>& groups)
{
    // Set once report has begun. From then on an Error is rethrown rather than answered with done
    // = false, and the failure callback lists the groups that were to be renumbered.
    bool logged = false;
    // Stays 1 if a read throws before take returns, so the caller hands the first group alone to
    // the statement route.
    std::size_t taken = 1;
    try {
        taken = take(groups, readPriceRows(groups));
        // Even the first group could not go, for example because a customer code is unfit for a
        // table name, or because in repair mode the group lists one pair twice.
        if (taken == 0)
            return {1, false};
        readMasterData();
        readDeliveries();
        const bool repairs = std::any_of(pairs_.begin(), pairs_.end(), [](const Pair& p) { return p.repaired; });
        // With nothing to renumber, nothing is written, so the groups are reported without a unit.
        if (!repairs) {
            logged = true;
            report();
            return {taken, true};
        }
        chooseBestPrices();
        // The unit is opened before repair, so the re-read, the number draw, the updates and the
        // journal entries all happen under its lock.
        job_.units_.runBatch([&](UnitRunner::Opener& unit) {
            unit.open();
            repair(logged);
        },
        [&](const QString& why) {
            QStringList entries;
            // Before logging began, the groups are not yet in the log, so there is nothing to list
            // as undone.
            if (logged) {
                for (const Treated& t : treated_) {
                    if (!t.onePair)
                        entries << DuplicateCheck::undoneEntry(t.group, why);
                }
            }
            return entries;
        },
        {&job_.summary_.repairs});
    } catch (const ConnectionLost&) {
        throw;
    } catch (const Error&) {
        if (logged)
            throw;
        return {taken, false};
    }
    return {taken, true};
}

std::vector<std::vector<DuplicateCheck::PriceRow>> CheckBatch::readPriceRows(const std::vector<Group>& groups)
{
    std::vector<QString> numbers;
    QHash<QString, std::size_t> groupOf;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        numbers.push_back(groups[i].rno_data);
        // If two groups carry the same rno, the later index replaces the earlier one here, and the
        // earlier group's list stays empty.
        groupOf.insert(groups[i].rno_data, i);
    }
    UniQuery& query = job_.data_.UniQuery2;
    // By group, each group's rows in the order the engine keeps them, as a read of one number gives them.
    setStatement(query, {QStringLiteral("select * from ") + readFrom(QStringLiteral("ledora")),
                         QStringLiteral("where ") + inLists(QStringLiteral("rno"), numbers),
                         QStringLiteral("order by rno, ") + job_.data_.UniConnection1.dialect().storedOrder()});
    std::vector<std::vector<PriceRow>> rows(groups.size());
    for (query.Open(); !query.Eof(); query.Next()) {
        const auto group = groupOf.find(text(query, "rno"));
        // Rows whose rno text matches no group's number are dropped.
        if (group == groupOf.end())
            continue;
        PriceRow& row = rows[*group].emplace_back();
        row.ocode_temp = text(query, "ocode");
        row.gcode_temp = text(query, "code");
        row.cost_temp = text(query, "cost");
        row.vat_temp = text(query, "vat");
    }
    return rows;
}

std::size_t CheckBatch::take(const std::vector<Group>& groups, std::vector<std::vector<PriceRow>> rows)
{
    QHash<QString, std::size_t> pairIndex;
    QSet<QString> changed;  // pairs a group of the batch renumbers
    for (std::size_t i = 0; i < groups.size(); ++i) {
        Treated t{groups[i], std::move(rows[i]), {}, false};
        // A customer code that cannot form a table name ends the batch at this group. Later groups
        // wait as well, since only a run from the front is taken.
        if (!std::all_of(t.rows.begin(), t.rows.end(), [](const PriceRow& r) { return fitsTableName(r.ocode_temp); }))
            break;
        t.onePair = DuplicateCheck::isOnePair(t.rows);
        const bool repairs = job_.repair_ && !t.onePair;
        // A pair the batch renumbers may not come up again in it: the statement route would read it
        // after the change.
        QSet<QString> keys;
        for (const PriceRow& r : t.rows)
            keys.insert(pairKey(r.ocode_temp, r.gcode_temp));
        // In repair mode the batch stops at a group that touches a pair an earlier group
        // renumbers. It also stops at a group that is itself to be renumbered and lists one pair
        // twice.
        if (job_.repair_ && (keys.intersects(changed) || (repairs && keys.size() != static_cast<qsizetype>(t.rows.size()))))
            break;
        // A group to renumber may not reuse a pair that an earlier group of the batch already
        // read.
        bool sharesRenumbered = false;
        for (const QString& key : keys)
            sharesRenumbered = sharesRenumbered || (repairs && pairIndex.contains(key));
        if (sharesRenumbered)
            break;
        for (const PriceRow& r : t.rows) {
            const QString key = pairKey(r.ocode_temp, r.gcode_temp);
            auto found = pairIndex.find(key);
            if (found == pairIndex.end()) {
                // A new pair takes the next slot. Its delivery table is "oh" followed by the
                // customer code's table suffix.
                found = pairIndex.insert(key, pairs_.size());
                pairs_.push_back(Pair{r.ocode_temp, r.gcode_temp, QStringLiteral("oh") + tableSuffix(r.ocode_temp), {}, {}, false});
            }
            t.pairOf.push_back(*found);
            if (repairs) {
                // One renumbering group is enough to make the pair repaired for the whole batch.
                pairs_[*found].repaired = true;
                changed.insert(key);
            }
        }
        treated_.push_back(std::move(t));
    }
    // Each pass of the loop either breaks or appends one Treated, so this count is the number of
    // front groups taken.
    return treated_.size();
}

void CheckBatch::readMasterData()
{
    // Distinct codes in first-seen order, so every in-list names each code once.
    std::vector<QString> ocodes, codes;
    QSet<QString> seenOcode, seenCode;
    for (const Pair& p : pairs_) {
        if (!seenOcode.contains(p.ocode)) {
            seenOcode.insert(p.ocode);
            ocodes.push_back(p.ocode);
        }
        if (!seenCode.contains(p.code)) {
            seenCode.insert(p.code);
            codes.push_back(p.code);
        }
    }
    UniQuery& query = job_.data_.UniQuery3;
    // The last row the server returns for a code gives its texts, as in the statement route.
    QHash<QString, QString> names;
    setStatement(query, {QStringLiteral("select * from ") + readFrom(QStringLiteral("vesk")),
                         QStringLiteral("where ") + inLists(QStringLiteral("ocode"), ocodes)});
    // QHash::insert replaces, so the last row per ocode wins.
    for (query.Open(); !query.Eof(); query.Next())
        names.insert(text(query, "ocode"), text(query, "oname"));
    QHash<QString, std::array<QString, 3>> items;
    setStatement(query, {QStringLiteral("select * from ") + readFrom(QStringLiteral("total")),
                         QStringLiteral("where s = 'G' and ") + inLists(QStringLiteral("code"), codes)});
    // Items are read only from rows with s = 'G'; for the same code, the last such row wins.
    for (query.Open(); !query.Eof(); query.Next())
        items.insert(text(query, "code"), {text(query, "name"), text(query, "tsize"), text(query, "company")});

    for (Treated& t : treated_) {
        for (PriceRow& row : t.rows) {
            row.oname = names.value(row.ocode_temp);
            // value() gives empty texts for an item code with no row, and likewise oname for an
            // unknown customer.
            const std::array<QString, 3> item = items.value(row.gcode_temp);
            row.name_t = item[0];
            row.tsize_t = item[1];
            row.company = item[2];
        }
    }
}

void CheckBatch::readDeliveries()
{
    UniQuery& query = job_.data_.UniQuery3;
    const QString stored = job_.data_.UniConnection1.dialect().storedOrder();
    // One compound select per chunk of up to 200 pairs. For example, 450 pairs take three reads of
    // 200, 200 and 50 arms.
    for (std::size_t first = 0; first < pairs_.size(); first += kArmsPerRead) {
        Statement read;
        for (std::size_t p = first; p < pairs_.size() && p < first + kArmsPerRead; ++p) {
            if (p > first)
                read += QStringLiteral("\nunion all\n");
            // Each pair's deliveries in the order the engine keeps them, as the statement route reads them.
            read += QStringLiteral("select %1 as k, %2 as ord, rno, dday, many, onecost, vat from ").arg(p).arg(stored)
                + Statement::table(Act::Read, pairs_[p].deliveryTable) + QStringLiteral(" where code = ")
                + compared(pairs_[p].code) + QStringLiteral(" and ocode = ") + compared(pairs_[p].ocode);
        }
        // Sorting by k and then ord keeps each pair's deliveries together, in the order its table
        // stores them.
        read += QStringLiteral("\norder by 1, 2");
        setStatement(query, {read});
        for (query.Open(); !query.Eof(); query.Next()) {
            const auto k = static_cast<std::size_t>(query.FieldByName(QStringLiteral("k")).AsInteger());
            // at() throws if k does not name a slot of pairs_.
            Pair& pair = pairs_.at(k);
            pair.deliveries.push_back({text(query, "dday"), text(query, "many"), text(query, "onecost"), text(query, "vat")});
            // Prices are kept only for pairs to renumber, in the same order as their deliveries.
            if (pair.repaired)
                pair.prices.push_back({query.FieldByName(QStringLiteral("onecost")).value(),
                                       query.FieldByName(QStringLiteral("vat")).value(),
                                       query.FieldByName(QStringLiteral("rno")).value()});
        }
    }
}

void CheckBatch::chooseBestPrices()
{
    // The order "order by rno" gives: NULLs first or last as the engine puts them, equal numbers as
    // they were read.
    const bool nullsFirst = job_.data_.UniConnection1.dialect().nullsSortFirst();
    const auto before = [nullsFirst](const Priced& a, const Priced& b) {
        const bool aNull = a.rno.isNull(), bNull = b.rno.isNull();
        // With nullsFirst true, a NULL rno comes before 5. Two NULLs are not ordered against each
        // other, so the stable sort keeps their read order.
        if (aNull || bNull)
            return aNull != bNull && (aNull == nullsFirst);
        // Compared as numbers, so "9" comes before "10".
        return a.rno.toDouble() < b.rno.toDouble();
    };
    for (Pair& pair : pairs_) {
        if (!pair.repaired)
            continue;
        std::stable_sort(pair.prices.begin(), pair.prices.end(), before);
        // Prices reach best in rno order, one delivery after another.
        for (const Priced& p : pair.prices)
            pair.best.take(UniField(QStringLiteral("UniQuery3"), QStringLiteral("onecost"), p.onecost),
                           UniField(QStringLiteral("UniQuery3"), QStringLiteral("vat"), p.vat),
                           UniField::textOf(p.rno), pair.deliveryTable, pair.code);
    }
}

void CheckBatch::repair(bool& logged)
{
    TDataModule2& data = job_.data_;
    std::vector<Group> groups;
    for (const Treated& t : treated_)
        groups.push_back(t.group);
    // Read again under the lock: what decided the repairs still holds, or the statement route goes on.
    const std::vector<std::vector<PriceRow>> again = readPriceRows(groups);
    // A mismatch in any group stops the whole repair before anything is written.
    for (std::size_t i = 0; i < treated_.size(); ++i) {
        if (!sameRows(again[i], treated_[i].rows))
            throw ChangedMeanwhile();
    }

    // Slots of the pairs to renumber. numbers[i] is drawn for repaired[i].
    std::vector<std::size_t> repaired;
    Statement pairsCondition;
    for (std::size_t p = 0; p < pairs_.size(); ++p) {
        if (!pairs_[p].repaired)
            continue;
        pairsCondition += (repaired.empty() ? QStringLiteral("where (") : QStringLiteral(" or ("))
            + pairTest(pairs_[p].ocode, pairs_[p].code) + QStringLiteral(")");
        repaired.push_back(p);
    }
    // Each pair's rows as they were, in the order the engine keeps them.
    QHash<QString, std::vector<JournalRow>> before;
    // The rows before the update, grouped by pair, are kept so that the journal can record what
    // changed.
    for (JournalRow& row : readLedoraRows(data.UniConnection1,
                                          pairsCondition + QStringLiteral("\norder by ")
                                              + data.UniConnection1.dialect().storedOrder())) {
        before[pairKey(UniField::textOf(row.value(QStringLiteral("ocode"))),
                       UniField::textOf(row.value(QStringLiteral("code"))))]
            .push_back(std::move(row));
    }

    // One new number per pair, drawn together.
    const std::vector<qint32> numbers = drawRecordNumbers(data, static_cast<int>(repaired.size()));
    UniQuery& query = data.UniQuery4;
    // Updates go in chunks of up to 25 pairs; for example, 60 pairs take updates of 25, 25 and 10.
    for (std::size_t first = 0; first < repaired.size(); first += kPairsPerUpdate) {
        const std::size_t end = std::min(repaired.size(), first + kPairsPerUpdate);
        Statement update = QStringLiteral("update ") + updated(QStringLiteral("ledora")) + QStringLiteral(" set rno = case");
        Statement cost = QStringLiteral(",cost = case");
        Statement vat = QStringLiteral(",vat = case");
        Statement where = QStringLiteral("where ");
        // The cost and vat cases are added only when some pair of the chunk has a best price.
        // Otherwise those columns are left out of the update.
        bool priced = false;
        for (std::size_t i = first; i < end; ++i) {
            const Pair& pair = pairs_[repaired[i]];
            update += QStringLiteral(" when ") + pairTest(pair.ocode, pair.code) + QStringLiteral(" then ")
                + SqlValue::integer(numbers[i]);
            // Without a delivery priced above 0 there is no better price: the registered one stays.
            if (pair.best.found()) {
                priced = true;
                cost += QStringLiteral(" when ") + pairTest(pair.ocode, pair.code) + QStringLiteral(" then ")
                    + SqlValue::real(pair.best.cost).quoted();
                vat += QStringLiteral(" when ") + pairTest(pair.ocode, pair.code) + QStringLiteral(" then ")
                    + SqlValue::real(pair.best.vat).quoted();
            }
            where += (i > first ? QStringLiteral(" or (") : QStringLiteral("(")) + pairTest(pair.ocode, pair.code)
                + QStringLiteral(")");
        }
        // Every row the update selects meets a "when"; the "else" gives the engine the column's type for
        // the values, which some drivers send as text.
        update += QStringLiteral(" else rno end");
        if (priced)
            update += cost + QStringLiteral(" else cost end") + vat + QStringLiteral(" else vat end");
        setStatement(query, {update, where});
        query.ExecSQL();
    }

    // The rows as they became, by their new number; more rows than the pair had means the number was in use.
    std::map<qint32, std::vector<JournalRow>> now;
    std::vector<QString> numberTexts;
    for (const qint32 n : numbers)
        numberTexts.push_back(QString::number(n));
    // Reads by the new numbers use in-lists of up to 125 numbers each.
    for (std::size_t first = 0; first < numbers.size(); first += kPairsPerUpdate * 5) {
        std::vector<SqlValue> values;
        for (std::size_t i = first; i < numbers.size() && i < first + kPairsPerUpdate * 5; ++i)
            values.push_back(SqlValue::integer(numbers[i]));
        for (JournalRow& row : readLedoraRows(data.UniConnection1, QStringLiteral("where rno in ") + Statement::list(values)))
            now[row.value(QStringLiteral("rno")).toInt()].push_back(std::move(row));
    }
    for (std::size_t i = 0; i < repaired.size(); ++i) {
        const Pair& pair = pairs_[repaired[i]];
        const std::vector<JournalRow>& old = before[pairKey(pair.ocode, pair.code)];
        const std::vector<JournalRow>& rows = now[numbers[i]];
        // More rows under the new number than the pair had before means some other row already
        // carried that number.
        if (rows.size() > old.size())
            throw recordNumberInUse(data, numbers[i]);
        // Fewer rows than before also stops the repair. The message names the customer, the item
        // and both counts.
        if (rows.size() != old.size())
            throw Error(QStringLiteral("거래선 %1 품목 %2: 번호를 고친 뒤 ledora의 행이 %3개에서 %4개가 되었습니다")
                            .arg(pair.ocode, pair.code, QString::number(old.size()), QString::number(rows.size())));
        // Lists the columns the update set for this pair, so the journal records changes only
        // there.
        QStringList assigned{QStringLiteral("rno")};
        if (pair.best.found())
            assigned << QStringLiteral("cost") << QStringLiteral("vat");
        // One row as it became stands for all of the pair's rows, since the update gave them the
        // same rno, cost and vat.
        for (JournalRecord& record : changedRecords(old, rows.front(), assigned))
            job_.journal_->add(std::move(record));
    }

    // Set before report, so an error raised while reporting is rethrown by run instead of falling
    // back.
    logged = true;
    report();
}

void CheckBatch::report()
{
    DuplicateCheck::Summary& summary = job_.summary_;
    for (Treated& t : treated_) {
        ++summary.groups;
        // The counts are per price row. A group of three rows adds 3 to priceRows and, when it is
        // renumbered, 3 to repairs.
        for (std::size_t j = 0; j < t.rows.size(); ++j) {
            ++summary.priceRows;
            PriceRow& row = t.rows[j];
            const Pair& pair = pairs_[t.pairOf[j]];
            row.deliveryTable = pair.deliveryTable;
            // The number of deliveries of the row's pair, as text: a pair with four deliveries
            // gives "4".
            row.finddata = QString::number(pair.deliveries.size());
            job_.reportCount(t.group, row);
            for (const DuplicateCheck::Delivery& delivery : pair.deliveries)
                job_.reportDelivery(t.group, row, delivery);
            if (job_.repair_ && !t.onePair)
                ++summary.repairs;
            job_.reportClosing(t.group, row, t.onePair);
        }
        if (t.onePair)
            ++summary.onePairGroups;
        // A blank grid row separates groups, and progress advances once per group.
        job_.grid_.addBlankRow();
        job_.progress_.addProgress(1);
    }
}

} // namespace ledora
