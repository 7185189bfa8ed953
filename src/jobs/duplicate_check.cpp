/*
 * Finds record numbers (rno) that several ledora rows share and reports every row of each such
 * group, with its customer and item texts and deliveries, to the event log and the result grid.
 * When repairing, it gives the group's customer-item pair a fresh number and the highest delivered
 * price. run lists the groups and hands them to CheckBatch in batches or, one by one, to
 * treatGroup. treatGroup reads the group's rows and sends each through readMasterData, the count,
 * delivery and closing reports and, when repairing, repairPair. The data module's UniQuery1 to
 * UniQuery4 are shared, so each statement lasts only until the next setStatement on the same
 * query.
 */
#include "jobs/duplicate_check.h"

#include "core/error.h"
#include "data/data_module.h"
#include "data/record_number.h"
#include "data/sql_text.h"
#include "data/unit_of_work.h"
#include "jobs/check_batch.h"
#include "jobs/delivery_table.h"
#include "jobs/highest_price.h"
#include "jobs/journal_rows.h"
#include "jobs/log_entry.h"
#include "core/progress_sink.h"
#include "jobs/statement.h"
#include "jobs/unit_runner.h"
#include "journal/change_journal.h"
#include "report/event_log.h"
#include "report/result_grid.h"

namespace ledora {

DuplicateCheck::DuplicateCheck(TDataModule2& data, EventLog& log, ResultGrid& grid,
                               ProgressSink& progress, bool repair)
    : JobRun(data, log, progress), grid_(grid), repair_(repair)
{
}

DuplicateCheck::~DuplicateCheck() = default;

QString DuplicateCheck::reportOnlyMark()
{
    return QStringLiteral("보고만(변경 없음)");
}

void DuplicateCheck::run()
{
    // Summary and grid start empty on every run, so a second run counts and shows only its own
    // groups.
    summary_ = Summary();
    grid_.reset();
    // The report-only check changes nothing: it has nothing to journal.
    if (repair_)
        startJournal(QStringLiteral("check"));
    else
        noJournal();
    // A separate pass over the same grouping sizes the progress bar before the groups themselves
    // are read.
    const int totalcount = countGroups();
    progress_.setMaxValue(totalcount);
    progress_.setProgress(0);

    UniQuery& groups = data_.UniQuery1;
    // A group is an rno held by more than one row, kept as text: three ledora rows sharing rno 17
    // give rno_data "17" and cnt_data "3".
    setStatement(groups, {QStringLiteral("SELECT rno, count(*) as cnt  FROM ") + readFrom(QStringLiteral("ledora")),
                          QStringLiteral("GROUP BY rno"), QStringLiteral("HAVING count(*) > 1")});
    // Every group is read before any is treated, so renumbering rows during the loop cannot change
    // which groups are visited.
    std::vector<Group> list;
    for (groups.Open(); !groups.Eof(); groups.Next())
        list.push_back(Group{text(groups, "rno"), text(groups, "cnt")});

    // first moves to end on each pass. On the statement route end is first + 1, so each pass
    // treats exactly one group.
    for (std::size_t first = 0; first < list.size();) {
        std::size_t end = first + 1;
        bool done = false;
        if (route_ == JobRoute::SetBased) {
            // A batch takes at most batchSize_ groups: with 70 groups, first 64 and a size of 32,
            // last is min(70, 96) = 70.
            const std::size_t last = std::min(list.size(), first + static_cast<std::size_t>(batchSize_));
            CheckBatch batch(*this);
            const CheckBatch::Outcome outcome = batch.run({list.begin() + static_cast<std::ptrdiff_t>(first),
                                                           list.begin() + static_cast<std::ptrdiff_t>(last)});
            // outcome.groups is how far the batch reached. When done is false, the loop below
            // treats groups first to end one at a time.
            end = first + outcome.groups;
            done = outcome.done;
        }
        // What the batch left goes group by group, the statements giving their messages.
        for (std::size_t i = first; i < end && !done; ++i) {
            ++summary_.groups;
            treatGroup(list[i]);
            grid_.addBlankRow();
            progress_.addProgress(1);
            // The stop request is looked at between groups of a pass; the check after the pass
            // covers its last group, so no group is checked twice.
            if (i + 1 < end && stopRequested(summary_.stopped))
                return;
        }
        first = end;
        if (stopRequested(summary_.stopped))
            return;
    }
}

// The log entry for a group whose unit was undone: the title joins number and count as "17/3",
// then the reason.
QString DuplicateCheck::undoneEntry(const Group& group, const QString& why)
{
    return CheckEntry(QStringLiteral("<중복 처리 되돌림>-") + group.rno_data + QStringLiteral("/") + group.cnt_data)
        .line(QStringLiteral("사유-->"), why)
        .line(QStringLiteral("안내-->"), QStringLiteral("이 중복 번호의 변경을 모두 되돌렸습니다. 다음 점검에서 다시 처리합니다."))
        .text();
}

// Counts the duplicate groups by stepping through the result rows one at a time.
int DuplicateCheck::countGroups()
{
    UniQuery& groups = data_.UniQuery1;
    setStatement(groups, {QStringLiteral("SELECT rno, count(*)  FROM ") + readFrom(QStringLiteral("ledora")),
                          QStringLiteral("GROUP BY rno"), QStringLiteral("HAVING count(*) > 1")});
    groups.Open();
    int totalcount = 0;
    for (; !groups.Eof(); groups.Next())
        ++totalcount;
    return totalcount;
}

void DuplicateCheck::treatGroup(const Group& group)
{
    // Reading nothing but the group's rows, the report-only check needs no lock and no unit.
    if (!repair_) {
        treatPriceRows(group);
        return;
    }
    // In repair mode all of a group's repairs stand or fall in one unit. The runner logs
    // undoneEntry with the reason when it fails, and it is handed the repairs counter as well.
    units_.run([&] { treatPriceRows(group); }, [&](const QString& why) { return undoneEntry(group, why); },
               {&summary_.repairs});
}

void DuplicateCheck::treatPriceRows(const Group& group)
{
    UniQuery& rows = data_.UniQuery2;
    // Every ledora row that carries the group's number.
    setStatement(rows, {QStringLiteral("select * from ") + readFrom(QStringLiteral("ledora")),
                        QStringLiteral("where rno = ") + compared(group.rno_data)});
    rows.Open();
    std::vector<PriceRow> priceRows;
    for (; !rows.Eof(); rows.Next()) {
        // emplace_back gives a fresh row whose texts are all empty, so nothing carries over from
        // the previous row, and reportDelivery's empty pairText test holds per row.
        PriceRow& row = priceRows.emplace_back();
        row.ocode_temp = text(rows, "ocode");
        row.gcode_temp = text(rows, "code");
        row.cost_temp = text(rows, "cost");
        row.vat_temp = text(rows, "vat");
    }
    // One decision for the whole group, made before any row is treated, so all its rows are
    // reported the same way.
    const bool onePair = isOnePair(priceRows);
    for (PriceRow& row : priceRows) {
        ++summary_.priceRows;
        treatPriceRow(group, row, onePair);
    }
    if (onePair)
        ++summary_.onePairGroups;
}

bool DuplicateCheck::isOnePair(const std::vector<PriceRow>& rows)
{
    // A new number for the pair would leave them sharing it again.
    return rows.size() > 1 && std::all_of(rows.begin(), rows.end(), [&](const PriceRow& row) {
        // Rows A/X and A/X make one pair; A/X and A/Y do not. An empty list gives false through
        // the size test.
        return row.ocode_temp == rows.front().ocode_temp && row.gcode_temp == rows.front().gcode_temp;
    });
}

void DuplicateCheck::treatPriceRow(const Group& group, PriceRow& row, bool onePair)
{
    // Checked before any statement is built, so a bad code leaves no trace of its row.
    row.deliveryTable = QStringLiteral("oh") + tableSuffix(row.ocode_temp);
    // Master data comes first because every report below prints its names and the delivery count
    // finddata. The repair comes before the closing entry, which describes it.
    readMasterData(row);
    reportCount(group, row);
    reportDeliveries(group, row);
    // One-pair groups are never renumbered, because the pair's rows would share the new number
    // again.
    if (repair_ && !onePair)
        repairPair(row);
    reportClosing(group, row, onePair);
}

void DuplicateCheck::reportCount(const Group& group, const PriceRow& row)
{
    // For group 17/3 and 5 deliveries, counted reads "17/3", the duplicate mark, "/5", then the
    // count label.
    const QString counted = group.rno_data + QStringLiteral("/") + group.cnt_data
        + QStringLiteral("건중복/") + row.finddata + QStringLiteral(":처리건수");
    save(priceRowEntry(row.gcode_temp + QStringLiteral("-<중복코드 처리건수>-") + counted, row));
    // Eleven cells match writeRow's eleven columns; only the first is filled.
    QStringList countRow(11);
    countRow[0] = row.gcode_temp + QStringLiteral("-중복코드 처리건수 : ") + counted;
    grid_.writeRow(countRow);
}

void DuplicateCheck::reportClosing(const Group& group, const PriceRow& row, bool onePair)
{
    const QString groupText = group.rno_data + QStringLiteral("/") + group.cnt_data;
    // The registered price and tax as they were before any repair. A report-only run repaired
    // nothing, and its closing entry and row say so instead of claiming the fix.
    const QString closingEntry = onePair ? QStringLiteral("-<한 거래선 품목의 같은 번호.. 그대로 둠>-")
        : repair_                        ? QStringLiteral("-<중복 설정된 단가.. 위치수정>-")
                                         : QStringLiteral("-<중복 설정된 단가.. ") + reportOnlyMark() + QStringLiteral(">-");
    save(priceRowEntry(row.gcode_temp + closingEntry + groupText, row));
    const QString closingRow = onePair ? QStringLiteral("-한 거래선 품목의 행들이라 번호 그대로 둠 : ")
        : repair_                      ? QStringLiteral("-중복 설정된 단가삭제 처리내역 : ")
                                       : QStringLiteral("-중복 설정된 단가 ") + reportOnlyMark() + QStringLiteral(" : ");
    writeRow(row.gcode_temp + closingRow + groupText, row);
    grid_.addBlankRow();
}

CheckEntry& DuplicateCheck::pairLines(CheckEntry& entry, const PriceRow& row)
{
    // Returns the same entry for chaining. Both priceRowEntry and the cached pairText in
    // reportDelivery are built from it.
    return entry
        .line(QStringLiteral("거레선명칭-->"), row.oname)
        .line(QStringLiteral("거래선코드-->"), row.ocode_temp)
        .line(QStringLiteral("품목코드->"), row.gcode_temp)
        .line(QStringLiteral("품목명칭-->"), row.name_t)
        .line(QStringLiteral("품목규격->"), row.tsize_t)
        .line(QStringLiteral("제조회사->"), row.company);
}

QString DuplicateCheck::priceRowEntry(const QString& title, const PriceRow& row)
{
    CheckEntry entry(title);
    return pairLines(entry, row)
        .line(QStringLiteral("등록된단가-->"), row.cost_temp)
        .line(QStringLiteral("등록된세액-->"), row.vat_temp)
        .text();
}

void DuplicateCheck::readMasterData(PriceRow& row)
{
    UniQuery& query = data_.UniQuery3;
    // Each loop keeps the last matching record; with none, the texts stay empty as the fresh row
    // left them.
    setStatement(query, {QStringLiteral("select * from ") + readFrom(QStringLiteral("vesk")),
                         QStringLiteral("where ocode = ") + compared(row.ocode_temp)});
    for (query.Open(); !query.Eof(); query.Next())
        row.oname = text(query, "oname");

    setStatement(query, {QStringLiteral("select * from ") + readFrom(QStringLiteral("total")),
                         QStringLiteral("where s = 'G' and code = ") + compared(row.gcode_temp)});
    for (query.Open(); !query.Eof(); query.Next()) {
        row.name_t = text(query, "name");
        row.tsize_t = text(query, "tsize");
        row.company = text(query, "company");
    }

    row.finddata = QStringLiteral("0");
    setStatement(query, {QStringLiteral("select count(*) as finddata from ") + readFrom(row.deliveryTable),
                         pairCondition(QStringLiteral("code"), row.gcode_temp,
                                       QStringLiteral("ocode"), row.ocode_temp)});
    openDeliveryTable(query, row.ocode_temp, row.oname, row.deliveryTable);
    row.finddata = text(query, "finddata");
}

void DuplicateCheck::reportDeliveries(const Group& group, PriceRow& row)
{
    UniQuery& query = data_.UniQuery3;
    // UniQuery3 is free again here because readMasterData has finished with it.
    setStatement(query, {QStringLiteral("select * from ") + readFrom(row.deliveryTable),
                         pairCondition(QStringLiteral("code"), row.gcode_temp,
                                       QStringLiteral("ocode"), row.ocode_temp)});
    for (query.Open(); !query.Eof(); query.Next())
        reportDelivery(group, row,
                       Delivery{text(query, "dday"), text(query, "many"), text(query, "onecost"), text(query, "vat")});
}

void DuplicateCheck::reportDelivery(const Group& group, PriceRow& row, const Delivery& delivery)
{
    // The row keeps the last delivery's values: the closing grid row shows them.
    row.dday = delivery.dday;
    row.many = delivery.many;
    row.onecost = delivery.onecost;
    row.vat = delivery.vat;
    // What does not change from one delivery to the next is put together once for the row.
    if (row.pairText.isEmpty()) {
        const QString groupText = group.rno_data + QStringLiteral("/") + group.cnt_data;
        // An empty title makes body() return only the pair lines, which later entries splice in
        // with lines().
        CheckEntry pair{QString()};
        row.pairText = pairLines(pair, row).body();
        row.deliveryTitle = row.gcode_temp + QStringLiteral("-<중복코드 설정된 단가확인 요망>-") + groupText;
        row.deliveryCell = row.gcode_temp + QStringLiteral("-코드중복-설정된단가-출고내역확인 요망 : ") + groupText;
    }
    CheckEntry entry(row.deliveryTitle);
    // The delivery date goes between the title and the cached pair lines.
    entry.line(QStringLiteral("출고날자-->"), row.dday);
    save(entry.lines(row.pairText)
             .line(QStringLiteral("처리수량->"), row.many)
             .line(QStringLiteral("출고된단가(기존에처리된단가,공급가액)-->"), row.onecost)
             .line(QStringLiteral("출고된세액(기존에처리된단가,세액)-->"), row.vat)
             .text());
    writeRow(row.deliveryCell, row);
}

void DuplicateCheck::repairPair(const PriceRow& row)
{
    UniQuery& query = data_.UniQuery4;
    const Statement pair = pairCondition(QStringLiteral("ocode"), row.ocode_temp,
                                       QStringLiteral("code"), row.gcode_temp);
    // Ascending rno makes the earliest delivery supply the tax among equal highest prices.
    setStatement(query, {QStringLiteral("select * from ") + readFrom(row.deliveryTable), pair,
                         QStringLiteral("order by rno")});
    const HighestPrice best = selectHighestPrice(query, row.deliveryTable, row.gcode_temp);

    LEDORA_sequence(data_);
    // The number is read only after LEDORA_sequence(data_) has run.
    const qint32 number = LEDORA_rno1;
    // rno is always set. cost and vat are added only when a delivery priced above 0 was found.
    Statement assignments = QStringLiteral("update ") + updated(QStringLiteral("ledora"))
        + QStringLiteral(" set rno = ") + SqlValue::integer(number).quoted();
    // Without a delivery priced above 0 there is no better price: the registered one stays.
    if (best.found())
        assignments += QStringLiteral(",cost = ") + SqlValue::real(best.cost).quoted()
            + QStringLiteral(",vat = ") + SqlValue::real(best.vat).quoted();
    setStatement(query, {assignments, pair});
    // The update sets every row of the pair; the journal keeps each as it was and as it became, with
    // the assigned values as the database holds them. Read by the new number, the rows also show a
    // number that was in use already.
    const std::vector<JournalRow> before = readLedoraRows(data_.UniConnection1, pair);
    query.ExecSQL();
    const std::vector<JournalRow> now =
        readLedoraRows(data_.UniConnection1, QStringLiteral("where rno = ") + SqlValue::integer(number));
    // More rows under the new number than the pair had means other rows already held it. With 2
    // before and 3 now, the unit is thrown out as a number in use.
    if (now.size() > before.size())
        throw recordNumberInUse(data_, number);
    // Fewer rows means the update did not reach all of the pair. The throw happens inside the
    // group's unit, so the group's changes are undone.
    if (now.size() != before.size())
        throw Error(QStringLiteral("거래선 %1 품목 %2: 번호를 고친 뒤 ledora의 행이 %3개에서 %4개가 되었습니다")
                        .arg(row.ocode_temp, row.gcode_temp, QString::number(before.size()),
                             QString::number(now.size())));
    QStringList assigned{QStringLiteral("rno")};
    if (best.found())
        assigned << QStringLiteral("cost") << QStringLiteral("vat");
    // Every row received the same assigned values, so the first row read back supplies them for
    // each record.
    for (JournalRecord& record : changedRecords(before, now.front(), assigned))
        journal_->add(std::move(record));
    ++summary_.repairs;
}

void DuplicateCheck::writeRow(const QString& first, const PriceRow& row)
{
    // The grid's column order: first cell, delivery date, customer code and name, item code, name
    // and size, quantity, maker, unit price, tax.
    grid_.writeRow({first, row.dday, row.ocode_temp, row.oname, row.gcode_temp, row.name_t,
                    row.tsize_t, row.many, row.company, row.onecost, row.vat});
}

void DuplicateCheck::save(const QString& entry)
{
    event_data = entry;
    log_.save(event_data);
    // Counts each entry written, whether from the count, the deliveries or the closing.
    ++summary_.entries;
}

} // namespace ledora
