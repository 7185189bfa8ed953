/*
 * Takes back a run's changes to ledora from its journal file, or, when apply is false, only lists
 * what taking them back would do. run reads the journal and checks that it belongs to the
 * connected database and has the table's columns. It then walks the units from the newest back,
 * skipping units that an earlier undo already took back. Within a unit the records are undone
 * newest first: a record with both images is restored by an update, one with only an after-image
 * is deleted, and one with only a before-image is inserted again, each matched on every journalled
 * column. In listing mode listed_ keeps count of the rows each step would move, so later counts
 * see the earlier steps.
 */
#include "jobs/undo_run.h"

#include "data/data_module.h"
#include "data/sql_dialect.h"
#include "data/sql_text.h"
#include "core/connection_text.h"
#include "core/error.h"
#include "data/result_set.h"
#include "data/uni_connection.h"
#include "jobs/journal_rows.h"
#include "core/progress_sink.h"
#include "jobs/statement.h"
#include "report/event_log.h"

#include <QFileInfo>

namespace ledora {

namespace {

const QString kTable = QStringLiteral("ledora");

// A value as the jobs write it, without the quotes.
QString valueText(const QVariant& value)
{
    if (value.typeId() == QMetaType::Double)
        return exactFloatText(value.toDouble());
    return value.toString();
}

// Bound as text, as the value was read: the engine takes it for the column's type, as it took the
// quoted literal.
SqlValue literal(const QVariant& value)
{
    // An invalid QVariant stands for NULL and is bound as SqlValue::null(). Any other value is
    // bound as compared text.
    return value.isValid() ? SqlValue::text(valueText(value)).compared() : SqlValue::null();
}

QString shown(const QVariant& value)
{
    return value.isValid() ? valueText(value) : QStringLiteral("NULL");
}

// One column holding exactly this value, NULL as NULL. An empty text is asked by its length: engines
// that read a compared '' as NULL, as Oracle does, still keep empty texts an INSERT wrote.
Statement holds(const QString& column, const QVariant& value)
{
    // A NULL column is asked with "is null", since "= NULL" matches no row in SQL.
    if (!value.isValid())
        return column + QStringLiteral(" is null");
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
        return QStringLiteral("length(") + column + QStringLiteral(") = 0");
    return column + QStringLiteral(" = ") + literal(value);
}

// Every column equal: the rows that hold exactly this.
Statement condition(const JournalRow& row)
{
    // For columns rno, code and name holding 7, NULL and an empty text, the terms read "rno = <7
    // as text> and code is null and length(name) = 0".
    Statement terms;
    for (qsizetype i = 0; i < row.columns.size(); ++i) {
        if (i > 0)
            terms += QStringLiteral(" and ");
        terms += holds(row.columns[i], row.values[i]);
    }
    return terms;
}

Statement numberCondition(const JournalRow& row)
{
    // An invalid rno would give no usable condition here. reinsert and moved both check that rno
    // is valid before they call this.
    return QStringLiteral("rno = ") + literal(row.value(QStringLiteral("rno")));
}

// "ocode,code": the customer and item, as the registration's entries begin.
QString pairText(const JournalRow& row)
{
    return row.value(QStringLiteral("ocode")).toString() + QLatin1Char(',') + row.value(QStringLiteral("code")).toString();
}

QString keyText(const JournalRow& row)
{
    // Only rno, cost and vat are shown, with NULL written as NULL, for example
    // "rno->7,cost->1500,vat->NULL".
    QStringList parts;
    for (const char* column : {"rno", "cost", "vat"})
        parts << QLatin1String(column) + QStringLiteral("->") + shown(row.value(QLatin1String(column)));
    return parts.join(QLatin1Char(','));
}

const JournalRow& rowOf(const JournalRecord& record)
{
    // A delete record has only a before-image, so it is shown by that image. Every other record is
    // shown by its after-image.
    return record.after ? *record.after : *record.before;
}

QString lineText(const JournalRecord& record)
{
    return QStringLiteral(" (기록 %1번째 줄)").arg(record.line);
}

} // namespace

UndoRun::UndoRun(TDataModule2& data, EventLog& log, ProgressSink& progress, QString journalPath, bool apply)
    : JobRun(data, log, progress), journalPath_(std::move(journalPath)), apply_(apply)
{
}

UndoRun::~UndoRun() = default;

void UndoRun::run()
{
    // All per-run state is reset, so a second run starts from zero listings and zero listed
    // counts.
    summary_ = Summary();
    listing_.clear();
    listed_.clear();
    noJournal();
    const JournalFile journal = readJournal(journalPath_);
    header_ = journal.header;
    // The site and column checks throw before anything is logged or changed.
    checkSite(journal);
    const QString fileName = QFileInfo(journalPath_).fileName();
    const JournalHistory history(QFileInfo(journalPath_).absolutePath(), data_.UniConnection1.serverShown(),
                                 data_.UniConnection1.siteIdentity());
    summary_.records = static_cast<int>(journal.records.size());
    // Every record advances progress by exactly one, whether it is undone, held, skipped as
    // already undone, or skipped with its in-doubt unit.
    progress_.setMaxValue(summary_.records);
    progress_.setProgress(0);

    if (apply_) {
        // Only apply mode opens a journal of its own and logs the start. The listing writes
        // nothing.
        startJournal(QStringLiteral("undo"), fileName);
        event_data = QStringLiteral("<되돌리기 시작>%1 (%2, %3) 기록 %4건")
                         .arg(fileName, header_.job, header_.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                              QString::number(summary_.records));
        log_.save(event_data);
        ++summary_.entries;
    }
    for (const JournalFile::Unreadable& bad : journal.unreadable) {
        ++summary_.unreadable;
        note(QStringLiteral("<되돌림 기록 손상>%1 %2번째 줄을 읽을 수 없어 되돌리지 않음: %3")
                 .arg(fileName, QString::number(bad.line), bad.why));
    }

    // Newest unit first: a run writes each unit's records together, in the order the units committed.
    // Units an earlier undo took back (one that was stopped, say) are not taken back twice.
    const std::set<int> undone = history.undoneUnits(fileName);
    const std::vector<JournalRecord>& records = journal.records;
    for (std::size_t end = records.size(); end > 0;) {
        // The loop finds the trailing records that share one unit. With units [3,3,4,4,4], end=5
        // walks first back to 2 and takes unit 4; then end=2 gives first=0 and unit 3.
        std::size_t first = end - 1;
        while (first > 0 && records[first - 1].unit == records[end - 1].unit)
            --first;
        if (undone.count(records[first].unit) != 0) {
            summary_.alreadyUndone += static_cast<int>(end - first);
            progress_.addProgress(static_cast<int>(end - first));
        } else {
            undoUnit(records, first, end, history);
        }
        end = first;
        // A stop is asked for only between units, so a unit is never left half taken back. No stop
        // is asked after the last unit.
        if (end > 0 && stopRequested(summary_.stopped))
            return;
    }
    if (summary_.alreadyUndone > 0)
        note(QStringLiteral("<되돌림 생략>%1 기록 %2건은 앞선 되돌리기에서 이미 되돌렸습니다")
                 .arg(fileName, QString::number(summary_.alreadyUndone)));
}

void UndoRun::checkSite(const JournalFile& journal)
{
    UniConnection& connection = data_.UniConnection1;
    const QString server = connection.serverShown();
    if (!JournalHistory::sameSite(journal.header, server, connection.siteIdentity()))
        throw Error(QStringLiteral("작업 기록 %1은 다른 데이터베이스의 작업입니다: 기록의 서버 %2, 연결된 서버 %3. "
                                   "되돌리지 않습니다")
                        .arg(QFileInfo(journal.path).fileName(), maskedPasswords(journal.header.server), server));
    // Rows are matched on every column the journal keeps; a table with other columns would be matched
    // on part of its rows only.
    ResultSet empty;
    // "where 1 = 0" returns no rows but still gives the table's column names.
    connection.run(QStringLiteral("select * from ledora\nwhere 1 = 0"), QStringLiteral("journal"), &empty,
                   TraceKind::Journal);
    QStringList table;
    // Names are lower-cased and both lists sorted, so neither case nor order counts. A journal
    // header with no columns skips the comparison.
    for (const QString& column : empty.columns())
        table << column.toLower();
    QStringList journaled = journal.header.columns;
    table.sort();
    journaled.sort();
    if (!journaled.isEmpty() && table != journaled)
        throw Error(QStringLiteral("작업 기록 %1의 열(%2)이 ledora의 열(%3)과 다릅니다. 되돌리지 않습니다")
                        .arg(QFileInfo(journal.path).fileName(), journal.header.columns.join(QLatin1Char(',')),
                             table.join(QLatin1Char(','))));
}

void UndoRun::undoUnit(const std::vector<JournalRecord>& records, std::size_t first, std::size_t end,
                       const JournalHistory& history)
{
    // The first record's committed flag stands for the whole unit.
    const bool inDoubt = !records[first].committed;
    const auto work = [&] {
        // A held in-doubt unit still advances progress by its size, so the gauge reaches the
        // record count.
        if (inDoubt && !unitInDoubtMayGo(records, first, end, history)) {
            progress_.addProgress(static_cast<int>(end - first));
            return;
        }
        if (journal_)
            journal_->setUndoing(records[first].unit);
        // Records are undone from the last one back to the first. A row that the unit changed
        // twice therefore ends at the earliest before-image.
        for (std::size_t i = end; i-- > first;) {
            undoRecord(records[i]);
            progress_.addProgress(1);
        }
    };
    // Reading only, the listing needs no lock and no unit.
    if (!apply_) {
        work();
        return;
    }
    units_.run([&] { work(); },
               [&](const QString& why) {
                   return QStringLiteral("<되돌리기 단위 취소>%1 작업 단위 %2의 되돌리기를 모두 취소했습니다. 사유->%3")
                       .arg(QFileInfo(journalPath_).fileName(), QString::number(records[first].unit),
                            why.simplified());
               },
               {&summary_.restored, &summary_.deleted, &summary_.reinserted});
}

bool UndoRun::unitInDoubtMayGo(const std::vector<JournalRecord>& records, std::size_t first, std::size_t end,
                               const JournalHistory& history)
{
    const QString fileName = QFileInfo(journalPath_).fileName();
    int asLeft = 0;
    bool touched = false;
    for (std::size_t i = first; i < end; ++i) {
        const JournalRecord& record = records[i];
        // What the unit left: its after-images, and no row it deleted.
        const bool there = record.after ? count(condition(*record.after)) > 0 : count(condition(*record.before)) == 0;
        asLeft += there ? 1 : 0;
        for (const std::optional<JournalRow>* row : {&record.before, &record.after})
            touched = touched || (*row && history.touchedAfter(fileName, **row));
    }
    const int size = static_cast<int>(end - first);
    // The unit goes ahead only if every record stands as the unit left it and nothing was touched
    // since.
    if (asLeft == size && !touched)
        return true;
    const QString unit = QString::number(records[first].unit);
    if (asLeft == 0 && !touched) {
        // Most likely it never committed; either way nothing of it is there to take back.
        summary_.rolledBack += size;
        note(QStringLiteral("<되돌림 생략>%1 작업 단위 %2은 커밋이 확인되지 않았고 그 행이 하나도 없어 되돌릴 것이 없습니다 "
                            "(기록 %3건)")
                 .arg(fileName, unit, QString::number(size)));
        return false;
    }
    // A mixed state holds the whole unit. In a unit of 3 with 2 rows as left, asLeft=2 is neither
    // 0 nor 3, so all 3 records are noted as unconfirmed and left.
    for (std::size_t i = first; i < end; ++i) {
        const JournalRecord& record = records[i];
        ++summary_.unconfirmed;
        note(pairText(rowOf(record)) + QStringLiteral("<되돌림 보류.. 그대로 둠>커밋이 확인되지 않은 작업 단위 %1: ").arg(unit)
             + (touched ? QStringLiteral("뒤의 작업이 같은 번호나 같은 거래선·품목의 행을 바꿨습니다: ")
                        : QStringLiteral("행이 이 단위가 남긴 그대로가 아닙니다: "))
             + keyText(rowOf(record)) + lineText(record));
    }
    return false;
}

void UndoRun::undoRecord(const JournalRecord& record)
{
    // The images present choose the step: both means the row was updated, an after-image only
    // means it was inserted, and a before-image only means it was deleted.
    if (record.before && record.after)
        restore(record);
    else if (record.after)
        remove(record);
    else
        reinsert(record);
}

void UndoRun::restore(const JournalRecord& record)
{
    const JournalRow& now = *record.after;
    const JournalRow& was = *record.before;
    const Statement holding = condition(now);
    if (count(holding) == 0) {
        notFound(record, QStringLiteral("이 작업이 남긴 그대로인 행이 없습니다(뒤에 바뀌었거나 이미 되돌림): ") + keyText(now));
        return;
    }
    Statement assignments;
    QStringList changes;
    for (qsizetype i = 0; i < was.columns.size(); ++i) {
        const QVariant& value = was.values[i];
        const QVariant& current = now.values[i];
        // Columns whose value renders the same before and after are left out of the update. When
        // none differ, no statement runs, but the record still counts as restored and is
        // journalled.
        if (value.isValid() == current.isValid() && literal(value).rendered() == literal(current).rendered())
            continue;
        if (!assignments.isEmpty())
            assignments += QStringLiteral(",");
        assignments += was.columns[i] + QStringLiteral(" = ") + literal(value);
        changes << was.columns[i] + QStringLiteral("->") + shown(current) + QStringLiteral("=>") + shown(value);
    }
    if (!assignments.isEmpty())
        change({QStringLiteral("update ") + updated(kTable) + QStringLiteral(" set ") + assignments,
                data_.UniConnection1.dialect().oneRow(kTable, holding)});
    // moved affects only listing mode, where it stands in for the update just skipped.
    moved(&now, &was);
    ++summary_.restored;
    if (journal_)
        journal_->add(record.inverse());
    note(pairText(was) + QStringLiteral("<되돌림 복원>") + changes.join(QLatin1Char(',')) + lineText(record));
}

void UndoRun::remove(const JournalRecord& record)
{
    const JournalRow& row = *record.after;
    const Statement holding = condition(row);
    if (count(holding) == 0) {
        notFound(record, QStringLiteral("이 작업이 등록한 그대로인 행이 없습니다(뒤에 바뀌었거나 이미 되돌림): ") + keyText(row));
        return;
    }
    change({QStringLiteral("delete from ") + deleteFrom(kTable), data_.UniConnection1.dialect().oneRow(kTable, holding)});
    moved(&row, nullptr);
    ++summary_.deleted;
    if (journal_)
        journal_->add(record.inverse());
    note(pairText(row) + QStringLiteral("<되돌림 삭제>") + keyText(row) + lineText(record));
}

void UndoRun::reinsert(const JournalRecord& record)
{
    const JournalRow& row = *record.before;
    // Record numbers are meant to be unique: one taken meanwhile keeps the row out.
    const QVariant rno = row.value(QStringLiteral("rno"));
    // A NULL rno skips the number check, and the row goes in.
    if (rno.isValid() && count(numberCondition(row)) != 0) {
        notFound(record, QStringLiteral("번호 %1을 쓰는 행이 이미 있습니다: ").arg(shown(rno)) + keyText(row));
        return;
    }
    // Inserted values are no comparison: an empty text stays one where the engine has them.
    Statement values = QStringLiteral("(");
    for (qsizetype i = 0; i < row.values.size(); ++i) {
        if (i > 0)
            values += QStringLiteral(",");
        const QVariant& value = row.values[i];
        // Values are bound as text without compared(), and NULL stays NULL.
        values += value.isValid() ? SqlValue::text(valueText(value)) : SqlValue::null();
    }
    values += QStringLiteral(")");
    change({QStringLiteral("insert into ") + insertInto(kTable),
            QLatin1Char('(') + row.columns.join(QLatin1Char(',')) + QLatin1Char(')'), QStringLiteral(" values"), values});
    moved(nullptr, &row);
    ++summary_.reinserted;
    if (journal_)
        journal_->add(record.inverse());
    note(pairText(row) + QStringLiteral("<되돌림 재등록>") + keyText(row) + lineText(record));
}

int UndoRun::count(const Statement& condition)
{
    UniQuery& query = data_.UniQuery3;
    setStatement(query, {QStringLiteral("select count(*) as cnt from ") + readFrom(kTable),
                         QStringLiteral("where ") + condition});
    query.Open();
    // listed_ adds what earlier listed steps would have changed under the same condition text. In
    // apply mode listed_ stays empty, because moved returns at once.
    return query.FieldByName(QStringLiteral("cnt")).AsInteger() + listed_.value(condition.text());
}

void UndoRun::change(const std::vector<Statement>& statement)
{
    // In listing mode no statement ever runs.
    if (!apply_)
        return;
    UniQuery& query = data_.UniQuery4;
    setStatement(query, statement);
    query.ExecSQL();
}

void UndoRun::moved(const JournalRow* from, const JournalRow* to)
{
    if (apply_)
        return;
    // Equal rows give equal condition texts, so the counts of later records see this one as done.
    for (const auto& [row, step] : {std::pair{from, -1}, std::pair{to, 1}}) {
        if (!row)
            continue;
        listed_[condition(*row).text()] += step;
        if (row->value(QStringLiteral("rno")).isValid())
            listed_[numberCondition(*row).text()] += step;
    }
}

void UndoRun::notFound(const JournalRecord& record, const QString& why)
{
    // An uncommitted record whose row is missing is only counted as rolled back, without a note. A
    // missing row of a committed record is a noted conflict.
    if (!record.committed) {
        ++summary_.rolledBack;
        return;
    }
    ++summary_.conflicts;
    note(pairText(rowOf(record)) + QStringLiteral("<되돌림 충돌.. 그대로 둠>") + why + lineText(record));
}

void UndoRun::note(const QString& entry)
{
    // The listing keeps every note. Only apply mode saves notes to the log and counts them as
    // entries.
    listing_ << entry;
    if (!apply_)
        return;
    event_data = entry;
    log_.save(event_data);
    ++summary_.entries;
}

} // namespace ledora
