#include "journal/change_journal.h"

#include "core/connection_text.h"
#include "core/error.h"
#include "report/append_file.h"
#include "report/event_log.h"
#include "journal/json_text.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <tuple>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ledora {

namespace {

const QString kMagic = QStringLiteral("ledora_autosave");
// 2: the site and the columns in the header, a line marking each committed unit. 1 had neither:
// its units count as committed unless marked rolled back.
constexpr int kVersion = 2;
constexpr int kOldestVersion = 1;

// ledora's own column order, so rows read back from a file list their columns as the table does.
const QStringList kLedoraOrder = {
    QStringLiteral("rno"),  QStringLiteral("ocode"),   QStringLiteral("code"),       QStringLiteral("cost"),
    QStringLiteral("vat"),  QStringLiteral("name"),    QStringLiteral("tsize"),      QStringLiteral("company"),
    QStringLiteral("detailsize"), QStringLiteral("visible"), QStringLiteral("additem"), QStringLiteral("additemday")};

// Column names from a file end up in statement text: nothing but a plain identifier passes.
const QRegularExpression kIdentifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*$"));
const QRegularExpression kJournalName(QStringLiteral("^(\\d{8}-\\d{6})_[a-z]+(-\\d+)?\\.journal$"));

// A value as the journal keeps it; anything it could not give back exactly stops the unit.
QVariant normalized(const QVariant& value, const QString& column)
{
    if (value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QVariant(value.toLongLong());
    case QMetaType::ULongLong:
        if (value.toULongLong() <= static_cast<qulonglong>(LLONG_MAX))
            return QVariant(value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        if (std::isfinite(value.toDouble()))
            return QVariant(value.toDouble());
        break;
    default:
        break;
    }
    throw Error(QStringLiteral("ledora의 열 %1 값 '%2'(%3)은 작업 기록에 정확히 남길 수 없습니다")
                    .arg(column, value.toString(), QString::fromLatin1(value.typeName())));
}

// An object whose members keep the order given, so a line reads as the table does.
class JsonObject {
public:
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
        thread_local QHash<QString, QByteArray> known;
        auto it = known.find(key);
        if (it == known.end())
            it = known.insert(key, jsonText(key));
        return *it;
    }

    QByteArray text_;
};

QByteArray jsonRow(const JournalRow& row)
{
    JsonObject object;
    for (qsizetype i = 0; i < row.columns.size(); ++i)
        object.add(row.columns[i], jsonText(row.values[i]));
    return object.text();
}

const char* opName(const JournalRecord& record)
{
    if (record.before && record.after)
        return "update";
    return record.after ? "insert" : "delete";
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
    QString why;
};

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
    enum class Kind { Record, Committed, RolledBack } kind = Kind::Record;
    std::optional<JournalRecord> record;
    int unit = 0;
    int undid = 0;  // a committed unit of an undo: the unit it took back
};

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
    if (op == QLatin1String("rolledBack")) {
        parsed.kind = ParsedLine::Kind::RolledBack;
        return parsed;
    }
    if (op == QLatin1String("committed")) {
        parsed.kind = ParsedLine::Kind::Committed;
        parsed.undid = object.value(QLatin1String("undid")).toInt(0);
        return parsed;
    }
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

// The row with its columns in the order the journal lists them; a row with other columns than the
// journal's matches nothing it should and is no record.
void orderAs(JournalRow& row, const QStringList& columns)
{
    if (row.columns == columns)
        return;
    QStringList sorted = row.columns;
    QStringList wanted = columns;
    sorted.sort();
    wanted.sort();
    if (sorted != wanted)
        throw BadLine{QStringLiteral("열(%1)이 작업 기록의 열(%2)과 다릅니다")
                          .arg(row.columns.join(QLatin1Char(',')), columns.join(QLatin1Char(',')))};
    JournalRow ordered;
    for (const QString& column : columns) {
        ordered.columns << column;
        ordered.values << row.value(column);
    }
    row = std::move(ordered);
}

QByteArray readBounded(const QString& path)
{
    const auto refuse = [&](const QString& why) {
        return Error(QStringLiteral("작업 기록 파일을 읽을 수 없습니다: %1 (%2)").arg(path, why));
    };
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw refuse(QStringLiteral("일반 파일이 아닙니다"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw refuse(file.errorString());
    if (file.size() > kJournalMaxBytes)
        throw refuse(QStringLiteral("%1바이트를 넘습니다").arg(kJournalMaxBytes));
    QByteArray bytes = file.read(kJournalMaxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw refuse(file.errorString());
#else
    // Not blocking: a FIFO named here must not wait for a writer; it is refused like any other
    // thing that is no regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw refuse(QString::fromLocal8Bit(std::strerror(errno)));
    const auto closed = qScopeGuard([fd] { ::close(fd); });
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        throw refuse(QStringLiteral("일반 파일이 아닙니다"));
    if (st.st_size > kJournalMaxBytes)
        throw refuse(QStringLiteral("%1바이트를 넘습니다").arg(kJournalMaxBytes));
    QByteArray bytes(static_cast<qsizetype>(st.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw refuse(QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
#endif
    if (bytes.size() > kJournalMaxBytes)
        throw refuse(QStringLiteral("%1바이트를 넘습니다").arg(kJournalMaxBytes));
    return bytes;
}

} // namespace

// --- JournalRow ---

QVariant JournalRow::value(const QString& column) const
{
    const qsizetype i = columns.indexOf(column);
    return i < 0 ? QVariant() : values[i];
}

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

ChangeJournal::~ChangeJournal()
{
    if (!file_)
        return;
    try {
        file_->sync();
    } catch (const std::exception&) {
        // Every line reached the system already; only a power loss could still take the last ones.
    }
}

QString ChangeJournal::folderOf(const EventLog& log)
{
    return QFileInfo(log.currentFileName()).absolutePath();
}

void ChangeJournal::beginUnit()
{
    ++unit_;
    undoing_ = 0;
    unitWritten_ = false;
    pending_.clear();
}

void ChangeJournal::add(JournalRecord record)
{
    record.unit = unit_;
    const QStringList& columns = (record.after ? *record.after : *record.before).columns;
    if (header_.columns.isEmpty())
        header_.columns = columns;
    if ((record.before && record.before->columns != header_.columns) ||
        (record.after && record.after->columns != header_.columns))
        throw Error(QStringLiteral("ledora의 열(%1)이 작업 기록의 열(%2)과 다릅니다")
                        .arg(columns.join(QLatin1Char(',')), header_.columns.join(QLatin1Char(','))));
    pending_.push_back(std::move(record));
}

void ChangeJournal::writeUnit()
{
    if (pending_.empty())
        return;
    QByteArray bytes;
    if (!file_)
        create();
    if (!headerWritten_) {
        QJsonArray columns;
        for (const QString& column : header_.columns)
            columns.append(column);
        JsonObject header;
        header.add(QStringLiteral("journal"), kMagic)
            .add(QStringLiteral("version"), kVersion)
            .add(QStringLiteral("job"), header_.job)
            .add(QStringLiteral("started"), header_.started.toString(Qt::ISODate))
            .add(QStringLiteral("server"), maskedPasswords(header_.server))
            .add(QStringLiteral("site"), header_.site)
            .add(QStringLiteral("columns"), QJsonDocument(columns).toJson(QJsonDocument::Compact));
        if (!header_.undoes.isEmpty())
            header.add(QStringLiteral("undoes"), header_.undoes);
        bytes = header.line();
    }
    for (const JournalRecord& record : pending_) {
        JsonObject line;
        line.add(QStringLiteral("unit"), record.unit).add(QStringLiteral("op"), QLatin1String(opName(record)));
        if (record.before)
            line.add(QStringLiteral("before"), jsonRow(*record.before));
        if (record.after)
            line.add(QStringLiteral("after"), jsonRow(*record.after));
        bytes += line.line();
    }
    append(bytes, true);
    headerWritten_ = true;
    written_ += static_cast<int>(pending_.size());
    pending_.clear();
    unitWritten_ = true;
}

void ChangeJournal::unitCommitted()
{
    if (!unitWritten_)
        return;
    unitWritten_ = false;
    JsonObject mark;
    mark.add(QStringLiteral("unit"), unit_).add(QStringLiteral("op"), QStringLiteral("committed"));
    if (undoing_ > 0)
        mark.add(QStringLiteral("undid"), undoing_);
    // No sync of its own: a mark lost to a power loss leaves the unit in doubt, which undo handles.
    append(mark.line(), false);
}

void ChangeJournal::unitRolledBack()
{
    pending_.clear();
    if (!unitWritten_)
        return;
    unitWritten_ = false;
    append(JsonObject().add(QStringLiteral("unit"), unit_).add(QStringLiteral("op"), QStringLiteral("rolledBack")).line(),
           false);
}

void ChangeJournal::create()
{
    const QString stamp = header_.started.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Never an existing file: a name taken by an earlier run of the same second gets the next suffix.
    for (int n = 1; n < 100; ++n) {
        const QString name = folder_ + QLatin1Char('/') + stamp + QLatin1Char('_') + header_.job
            + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".journal");
        auto file = std::make_unique<AppendFile>(name, QStringLiteral("작업 기록 파일"), AppendFile::Open::CreateNew);
        if (file->opened()) {
            file_ = std::move(file);
            fileName_ = name;
            syncFolderEntry(folder_);
            return;
        }
    }
    throw Error(QStringLiteral("작업 기록 파일을 만들 수 없습니다: %1에 %2의 이름이 모두 쓰였습니다").arg(folder_, stamp));
}

void ChangeJournal::append(const QByteArray& bytes, bool sync)
{
    // Each unit's records reach the operating system before the unit commits, so no stop of the
    // program can leave a committed change out; a write that fails leaves none of its bytes behind.
    // Against a power loss they go to the disk at most a second apart and at the end: a site
    // database with a write-ahead log and normal sync may lose its last commits the same way, and a
    // sync per unit would cost more than the unit itself.
    file_->appendWhole(bytes);
    if (!sync || (lastSync_.isValid() && lastSync_.elapsed() < 1000))
        return;
    file_->sync();
    lastSync_.start();
}

// --- reading ---

JournalFile readJournal(const QString& path)
{
    const QList<QByteArray> lines = readBounded(path).split('\n');

    JournalFile journal;
    journal.path = path;
    const QJsonObject header = QJsonDocument::fromJson(lines.first()).object();
    const int version = header.value(QLatin1String("version")).toInt();
    if (header.value(QLatin1String("journal")).toString() != kMagic || version < kOldestVersion || version > kVersion)
        throw Error(QStringLiteral("%1은 ledora_autosave의 작업 기록(버전 %2)이 아닙니다").arg(path, QString::number(kVersion)));
    journal.header.job = header.value(QLatin1String("job")).toString();
    journal.header.server = header.value(QLatin1String("server")).toString();
    journal.header.started = QDateTime::fromString(header.value(QLatin1String("started")).toString(), Qt::ISODate);
    journal.header.undoes = header.value(QLatin1String("undoes")).toString();
    journal.header.site = header.value(QLatin1String("site")).toString();
    for (const QJsonValue& column : header.value(QLatin1String("columns")).toArray()) {
        const QString name = column.toString();
        if (!kIdentifier.match(name).hasMatch() || name != name.toLower() || journal.header.columns.contains(name))
            throw Error(QStringLiteral("%1의 머리 줄에 쓸 수 없는 열 이름 '%2'이 있습니다").arg(path, name));
        journal.header.columns << name;
    }
    if (version >= 2 && journal.header.columns.isEmpty())
        throw Error(QStringLiteral("%1의 머리 줄에 ledora의 열이 없습니다").arg(path));

    std::set<int> rolledBackUnits;
    std::set<int> committedUnits;
    std::map<int, int> undid;
    std::vector<JournalRecord> records;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const bool last = i == lines.size() - 1;  // what follows the last line end: empty unless cut
        if (lines[i].trimmed().isEmpty())
            continue;
        const int number = static_cast<int>(i + 1);
        try {
            ParsedLine parsed = parseLine(lines[i], number);
            switch (parsed.kind) {
            case ParsedLine::Kind::RolledBack:
                rolledBackUnits.insert(parsed.unit);
                break;
            case ParsedLine::Kind::Committed:
                committedUnits.insert(parsed.unit);
                if (parsed.undid > 0)
                    undid[parsed.unit] = parsed.undid;
                break;
            case ParsedLine::Kind::Record: {
                JournalRecord& record = *parsed.record;
                // An older journal names its columns only in its records: the first one sets them.
                if (journal.header.columns.isEmpty())
                    journal.header.columns = (record.after ? record.after : record.before)->columns;
                for (std::optional<JournalRow>* row : {&record.before, &record.after})
                    if (*row)
                        orderAs(**row, journal.header.columns);
                records.push_back(std::move(record));
                break;
            }
            }
        } catch (const BadLine& bad) {
            journal.unreadable.push_back({number, last ? QStringLiteral("기록 중에 끊긴 줄입니다: ") + bad.why : bad.why});
        }
    }
    for (JournalRecord& record : records) {
        record.rolledBack = rolledBackUnits.count(record.unit) != 0;
        record.committed = version >= 2 ? committedUnits.count(record.unit) != 0 : !record.rolledBack;
    }
    journal.records = std::move(records);
    journal.undid = std::move(undid);
    return journal;
}

QString JournalFile::fileName() const
{
    return QFileInfo(path).fileName();
}

QStringList journalsIn(const QString& folder)
{
    struct Found {
        QString stamp;
        int suffix;
        QString path;
    };
    std::vector<Found> found;
    for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.journal")}, QDir::Files)) {
        const QRegularExpressionMatch match = kJournalName.match(info.fileName());
        if (!match.hasMatch())
            continue;
        // Runs that start in the same second are told apart by their suffix ("-2" follows none);
        // a file's time is no help there, as an older journal may have been written to later.
        const int suffix = match.captured(2).isEmpty() ? 1 : match.captured(2).mid(1).toInt();
        found.push_back({match.captured(1), suffix, info.absoluteFilePath()});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.stamp, a.suffix, a.path) < std::tie(b.stamp, b.suffix, b.path);
    });
    QStringList paths;
    for (const Found& f : found)
        paths << f.path;
    return paths;
}

QString newestJournal(const QString& folder)
{
    const QStringList all = journalsIn(folder);
    return all.isEmpty() ? QString() : all.last();
}

} // namespace ledora
