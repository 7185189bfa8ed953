/*
 * Records a job's row changes as a journal of JSON lines and reads such journals back. A
 * ChangeJournal collects records between beginUnit and writeUnit. The first unit that has records
 * creates the file and writes a header line ahead of them, and each unit reaches the file in a
 * single append that is cut back when it fails. unitRolledBack adds a mark line for a unit already
 * written. readJournal turns the file back into records, flags those of marked units and lists the
 * lines it could not parse instead of stopping. newestJournal picks the latest journal in a folder
 * by the stamp and suffix in its name.
 */
#include "report/change_journal.h"

#include "core/connection_text.h"
#include "core/error.h"
#include "report/event_log.h"
#include "report/json_text.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <tuple>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ledora {

namespace {

// Head the header line; readJournal refuses a file whose header carries another magic text or
// version.
const QString kMagic = QStringLiteral("ledora_autosave");
constexpr int kVersion = 1;

// ledora's own column order, so rows read back from a file list their columns as the table does.
const QStringList kLedoraOrder = {
    QStringLiteral("rno"),  QStringLiteral("ocode"),   QStringLiteral("code"),       QStringLiteral("cost"),
    QStringLiteral("vat"),  QStringLiteral("name"),    QStringLiteral("tsize"),      QStringLiteral("company"),
    QStringLiteral("detailsize"), QStringLiteral("visible"), QStringLiteral("additem"), QStringLiteral("additemday")};

// Column names from a file end up in statement text: nothing but a plain identifier passes.
const QRegularExpression kIdentifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*$"));
// Group 1 is the start stamp and group 2 the optional suffix with its dash, matching the names
// create() makes, such as stamp_job.journal or stamp_job-2.journal.
const QRegularExpression kJournalName(QStringLiteral("^(\\d{8}-\\d{6})_[a-z]+(-\\d+)?\\.journal$"));

// A value as the journal keeps it; anything it could not give back exactly stops the unit.
QVariant normalized(const QVariant& value, const QString& column)
{
    // A NULL of any type becomes an invalid QVariant, which JournalRow::operator== tells apart
    // from every real value.
    if (value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    // Every integer kind becomes qlonglong so that equal numbers share one type id, which
    // operator== compares.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QVariant(value.toLongLong());
    case QMetaType::ULongLong:
        // An unsigned value above LLONG_MAX has no qlonglong form, so it falls through to the
        // error.
        if (value.toULongLong() <= static_cast<qulonglong>(LLONG_MAX))
            return QVariant(value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // NaN and the infinities have no JSON number, so they fall through to the error too.
        if (std::isfinite(value.toDouble()))
            return QVariant(value.toDouble());
        break;
    default:
        break;
    }
    // Reached by any other type and by the two cases above, naming the column, the value and its
    // type name.
    throw Error(QStringLiteral("ledora의 열 %1 값 '%2'(%3)은 작업 기록에 정확히 남길 수 없습니다")
                    .arg(column, value.toString(), QString::fromLatin1(value.typeName())));
}

// An object whose members keep the order given, so a line reads as the table does.
class JsonObject {
public:
    // valueJson must already be JSON text. The first member opens the brace and each later one is
    // preceded by a comma; text() adds the closing brace.
    JsonObject& add(const QString& key, const QByteArray& valueJson)
    {
        text_ += text_.isEmpty() ? '{' : ',';
        text_ += keyJson(key);
        text_ += ':';
        text_ += valueJson;
        return *this;
    }
    JsonObject& add(const QString& key, const QJsonValue& value)
    {
        return add(key, value.isString() ? jsonText(value.toString()) : jsonText(value));
    }
    QByteArray text() const { return text_ + '}'; }
    QByteArray line() const { return text() + '\n'; }

private:
    // The same few names head every line.
    static const QByteArray& keyJson(const QString& key)
    {
        // thread_local gives each thread its own cache with no lock; add uses the returned
        // reference at once, before any further insert.
        thread_local QHash<QString, QByteArray> known;
        auto it = known.find(key);
        if (it == known.end())
            it = known.insert(key, jsonText(key));
        return *it;
    }

    QByteArray text_;
};

// Columns go out in the row's own order, which after a read is ledora's order.
QByteArray jsonRow(const JournalRow& row)
{
    JsonObject object;
    for (qsizetype i = 0; i < row.columns.size(); ++i)
        object.add(row.columns[i], jsonText(row.values[i]));
    return object.text();
}

// Both rows give update, an after row alone gives insert, otherwise delete: the same pairing
// parseLine expects for each op.
const char* opName(const JournalRecord& record)
{
    if (record.before && record.after)
        return "update";
    return record.after ? "insert" : "delete";
}

// _commit on Windows, fsync elsewhere, on the QFile's handle; true on success.
bool syncToDisk(QFile& file)
{
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// A new file's name reaches the disk with its folder's entry; file systems that cannot sync a
// folder keep their entries another way, so a refusal here is no failure of the journal.
void syncFolderEntry([[maybe_unused]] const QString& folder)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

// --- reading ---

struct BadLine {
    // Thrown by rowFrom and parseLine and caught only in readJournal, which turns it into an
    // unreadable-line entry.
    QString why;
};

// A row must be a non-empty object of unique, lowercase identifier columns holding NULL, a string
// or a number; anything else throws BadLine. Columns are then ordered as kLedoraOrder has them,
// with unknown ones last. For example, columns cost, zeta, rno and name rank 3, 12, 0 and 5 and
// come out as rno, cost, name, zeta.
JournalRow rowFrom(const QJsonValue& value, const char* key)
{
    if (!value.isObject())
        throw BadLine{QStringLiteral("'%1' 행이 없습니다").arg(QLatin1String(key))};
    const QJsonObject object = value.toObject();
    QStringList columns = object.keys();
    for (const QString& column : columns) {
        if (!kIdentifier.match(column).hasMatch())
            throw BadLine{QStringLiteral("열 이름 '%1'은 쓸 수 없습니다").arg(column)};
        if (column != column.toLower() || columns.count(column) != 1)
            throw BadLine{QStringLiteral("열 이름 '%1'이 소문자 하나가 아닙니다").arg(column)};
    }
    if (columns.isEmpty())
        throw BadLine{QStringLiteral("'%1' 행에 열이 없습니다").arg(QLatin1String(key))};
    std::stable_sort(columns.begin(), columns.end(), [](const QString& a, const QString& b) {
        const auto rank = [](const QString& c) {
            const qsizetype i = kLedoraOrder.indexOf(c);
            // An unknown column ranks at the list's size, after every known one; the stable sort
            // keeps the unknowns in their keys() order.
            return i < 0 ? kLedoraOrder.size() : i;
        };
        return rank(a) < rank(b);
    });
    JournalRow row;
    for (const QString& column : columns) {
        const QJsonValue v = object.value(column);
        row.columns << column;
        if (v.isNull())
            row.values << QVariant();
        else if (v.isString())
            row.values << v.toString();
        else if (v.isDouble())
            row.values << v.toVariant();  // qlonglong for whole numbers, double otherwise
        else
            throw BadLine{QStringLiteral("열 %1의 값이 NULL, 문자열, 수가 아닙니다").arg(column)};
    }
    return row;
}

struct ParsedLine {
    // unit is at least 1 once parseLine has accepted the line.
    std::optional<JournalRecord> record;  // empty: the unit's rollback mark
    int unit = 0;
};

// number is the line's 1-based place in the file and goes to record.line. A missing or non-numeric
// unit reads as 0 and is refused. A rolledBack mark returns with no record. update needs both rows
// with the same columns, delete only before and insert only after, and any other op is refused
// because it yields no row.
ParsedLine parseLine(const QByteArray& line, int number)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw BadLine{QStringLiteral("JSON 객체가 아닙니다 (%1)").arg(error.errorString())};
    const QJsonObject object = document.object();
    ParsedLine parsed;
    parsed.unit = object.value(QLatin1String("unit")).toInt(0);
    if (parsed.unit < 1)
        throw BadLine{QStringLiteral("작업 단위 번호가 없습니다")};
    const QString op = object.value(QLatin1String("op")).toString();
    if (op == QLatin1String("rolledBack"))
        return parsed;
    JournalRecord record;
    record.unit = parsed.unit;
    record.line = number;
    if (op == QLatin1String("update") || op == QLatin1String("delete"))
        record.before = rowFrom(object.value(QLatin1String("before")), "before");
    if (op == QLatin1String("update") || op == QLatin1String("insert"))
        record.after = rowFrom(object.value(QLatin1String("after")), "after");
    if (!record.before && !record.after)
        throw BadLine{QStringLiteral("알 수 없는 기록 종류 '%1'").arg(op)};
    if (record.before && record.after && record.before->columns != record.after->columns)
        throw BadLine{QStringLiteral("바뀌기 전과 후의 열이 다릅니다")};
    parsed.record = std::move(record);
    return parsed;
}

} // namespace

// --- JournalRow ---

QVariant JournalRow::value(const QString& column) const
{
    // A missing column gives an invalid QVariant, the same as a NULL value.
    const qsizetype i = columns.indexOf(column);
    return i < 0 ? QVariant() : values[i];
}

// Columns must match in order; values then compare by validity, type id and value, so qlonglong 1
// and double 1.0 differ and NULL matches only NULL.
bool JournalRow::operator==(const JournalRow& other) const
{
    if (columns != other.columns)
        return false;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant& a = values[i];
        const QVariant& b = other.values[i];
        if (a.isValid() != b.isValid() || a.typeId() != b.typeId() || a != b)
            return false;
    }
    return true;
}

// values must hold at least as many items as columns, paired by index. Names are lowercased to
// meet rowFrom's rule, while an error from normalized names the column as given.
JournalRow JournalRow::fromDatabase(const QStringList& columns, const std::vector<QVariant>& values)
{
    JournalRow row;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        row.columns << columns[i].toLower();
        row.values << normalized(values[static_cast<std::size_t>(i)], columns[i]);
    }
    return row;
}

// --- ChangeJournal ---

ChangeJournal::ChangeJournal(QString folder, JournalHeader header)
    : folder_(std::move(folder)), header_(std::move(header))
{
}

// Puts the appends of the last second on the disk, since append syncs at most once a second.
ChangeJournal::~ChangeJournal()
{
    if (file_.isOpen())
        syncToDisk(file_);
}

// Journals go in the folder of the daily log's current file.
QString ChangeJournal::folderOf(const EventLog& log)
{
    return QFileInfo(log.currentFileName()).absolutePath();
}

void ChangeJournal::beginUnit()
{
    // Records of the previous unit that were never written are dropped.
    ++unit_;
    unitWritten_ = false;
    pending_.clear();
}

void ChangeJournal::add(JournalRecord record)
{
    // The record takes the current unit number, so add belongs between beginUnit and writeUnit.
    record.unit = unit_;
    pending_.push_back(std::move(record));
}

void ChangeJournal::writeUnit()
{
    // A unit without records writes nothing, so a job that changes nothing never creates a file.
    if (pending_.empty())
        return;
    QByteArray bytes;
    if (!file_.isOpen()) {
        create();
        JsonObject header;
        header.add(QStringLiteral("journal"), kMagic)
            .add(QStringLiteral("version"), kVersion)
            .add(QStringLiteral("job"), header_.job)
            .add(QStringLiteral("started"), header_.started.toString(Qt::ISODate))
            .add(QStringLiteral("server"), maskedPasswords(header_.server));
        // Written only when set; readJournal reads a missing "undoes" as an empty string.
        if (!header_.undoes.isEmpty())
            header.add(QStringLiteral("undoes"), header_.undoes);
        // The header goes out in the same append as the first unit's records.
        bytes = header.line();
    }
    for (const JournalRecord& record : pending_) {
        JsonObject line;
        // Members keep the order unit, op, before, after, for example
        // {"unit":3,"op":"delete","before":{...}}.
        line.add(QStringLiteral("unit"), record.unit).add(QStringLiteral("op"), QLatin1String(opName(record)));
        if (record.before)
            line.add(QStringLiteral("before"), jsonRow(*record.before));
        if (record.after)
            line.add(QStringLiteral("after"), jsonRow(*record.after));
        bytes += line.line();
    }
    append(bytes);
    // Counts records, not units.
    written_ += static_cast<int>(pending_.size());
    pending_.clear();
    // Tells unitRolledBack that the file holds this unit's records.
    unitWritten_ = true;
}

void ChangeJournal::unitRolledBack()
{
    // Records still pending were never written, so dropping them is enough.
    pending_.clear();
    if (!unitWritten_)
        return;
    // Cleared first, so a second call for the same unit adds no second mark.
    unitWritten_ = false;
    // readJournal flags every record of this unit as rolled back, wherever in the file the mark
    // appears.
    append(JsonObject().add(QStringLiteral("unit"), unit_).add(QStringLiteral("op"), QStringLiteral("rolledBack")).line());
}

void ChangeJournal::create()
{
    // Names run folder/stamp_job.journal, then -2 up to -99. NewOnly never opens an existing file,
    // so a run that starts in the same second as an earlier one takes the next free suffix.
    const QString stamp = header_.started.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 100; ++n) {
        const QString name = folder_ + QLatin1Char('/') + stamp + QLatin1Char('_') + header_.job
            + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".journal");
        file_.setFileName(name);
        if (file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::NewOnly)) {
            // Synced at once so the new name survives with the records that follow.
            syncFolderEntry(folder_);
            return;
        }
        if (!QFileInfo::exists(name))
            break;  // refused for another reason than an earlier run's file of the same second
    }
    const QString why = file_.errorString();
    const QString name = file_.fileName();
    file_.setFileName(QString());
    throw Error(QStringLiteral("작업 기록 파일을 만들 수 없습니다: %1 (%2)").arg(name, why));
}

void ChangeJournal::append(const QByteArray& bytes)
{
    // The size before the write is where the file is cut back to when the write, the flush or the
    // sync fails.
    const qint64 size = file_.size();
    // Each unit's records reach the operating system before the unit commits, so no stop of the
    // program can leave a committed change out. Against a power loss they go to the disk at most a
    // second apart and at the end: a site database with a write-ahead log and normal sync may lose
    // its last commits the same way, and a sync per unit would cost more than the unit itself.
    if (file_.write(bytes) == bytes.size() && file_.flush()) {
        // The first append always syncs, because lastSync_ starts invalid. With syncs at 0 ms, an
        // append at 400 ms skips its sync and one at 1200 ms syncs again.
        if (lastSync_.isValid() && lastSync_.elapsed() < 1000)
            return;
        if (syncToDisk(file_)) {
            lastSync_.start();
            return;
        }
    }
    const QString why = file_.errorString();
    // A half-written unit must not look like records that may have committed.
    file_.resize(size);
    throw Error(QStringLiteral("작업 기록 파일에 쓸 수 없습니다: %1 (%2)").arg(file_.fileName(), why));
}

// --- reading ---

JournalFile readJournal(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("작업 기록 파일을 읽을 수 없습니다: %1 (%2)").arg(path, file.errorString()));
    // The writer ends every line with '\n', so the last piece of a complete file is empty.
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("작업 기록 파일을 읽을 수 없습니다: %1 (%2)").arg(path, file.errorString()));

    JournalFile journal;
    journal.path = path;
    // An empty or unparsable first line gives an empty object, which fails the magic test below.
    const QJsonObject header = QJsonDocument::fromJson(lines.first()).object();
    if (header.value(QLatin1String("journal")).toString() != kMagic ||
        header.value(QLatin1String("version")).toInt() != kVersion)
        throw Error(QStringLiteral("%1은 ledora_autosave의 작업 기록(버전 %2)이 아닙니다").arg(path, QString::number(kVersion)));
    journal.header.job = header.value(QLatin1String("job")).toString();
    journal.header.server = header.value(QLatin1String("server")).toString();
    journal.header.started = QDateTime::fromString(header.value(QLatin1String("started")).toString(), Qt::ISODate);
    journal.header.undoes = header.value(QLatin1String("undoes")).toString();

    std::set<int> rolledBackUnits;
    std::vector<JournalRecord> records;
    // Starts at 1 because piece 0 is the header.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const bool last = i == lines.size() - 1;  // what follows the last line end: empty unless cut
        if (lines[i].trimmed().isEmpty())
            continue;
        const int number = static_cast<int>(i + 1);
        try {
            ParsedLine parsed = parseLine(lines[i], number);
            if (parsed.record)
                records.push_back(std::move(*parsed.record));
            else
                rolledBackUnits.insert(parsed.unit);
        } catch (const BadLine& bad) {
            // A bad line is collected and reading goes on; only the last piece, which has no line
            // end, is called cut off during writing.
            journal.unreadable.push_back({number, last ? QStringLiteral("기록 중에 끊긴 줄입니다: ") + bad.why : bad.why});
        }
    }
    // Applied after every line is read, because a unit's mark follows its records.
    for (JournalRecord& record : records)
        record.rolledBack = rolledBackUnits.count(record.unit) != 0;
    journal.records = std::move(records);
    return journal;
}

QString newestJournal(const QString& folder)
{
    QFileInfo newest;
    QString newestStamp;
    for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.journal")}, QDir::Files)) {
        const QRegularExpressionMatch match = kJournalName.match(info.fileName());
        if (!match.hasMatch())
            continue;
        const QString stamp = match.captured(1);
        // Runs that start in the same second are told apart by their suffix ("-2" follows none);
        // a file's time is no help there, as an older journal may have been written to later.
        const auto key = [](const QString& s, const QFileInfo& f) {
            const QRegularExpressionMatch m = kJournalName.match(f.fileName());
            const int suffix = m.captured(2).isEmpty() ? 1 : m.captured(2).mid(1).toInt();
            // Compares the stamp first, whose text order is its time order, then the suffix, then
            // modification time and name for different jobs with the same stamp. With one stamp,
            // fix.journal has suffix 1 and fix-3.journal has 3, so the -3 file wins.
            return std::make_tuple(s, suffix, f.lastModified(), f.fileName());
        };
        // The first match is taken; a later one replaces it only when its key is greater.
        if (newestStamp.isEmpty() || key(stamp, info) > key(newestStamp, newest)) {
            newest = info;
            newestStamp = stamp;
        }
    }
    return newestStamp.isEmpty() ? QString() : newest.absoluteFilePath();
}

} // namespace ledora
