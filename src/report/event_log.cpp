#include "report/event_log.h"

#include "core/ansi_codec.h"
#include "core/error.h"
#include "core/work_root.h"

#include "report/append_file.h"

#include <QDir>
#include <QFile>

QString event_data;

namespace ledora {

namespace {
const QString kMarker = QStringLiteral("-----cost_same_fix-----");

} // namespace

EventLog::EventLog(QString folder, Clock clock) : folder_(std::move(folder)), clock_(std::move(clock)) {}

QString EventLog::fileNameFor(const QDate& day) const
{
    const QString folder = folder_.isEmpty() ? workRoot() : folder_;
    if (day != namedDay_) {
        namedDay_ = day;
        dayName_ = day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_samecostdel.txt");
    }
    return folder + QLatin1Char('/') + dayName_;
}

const QByteArray& EventLog::stampFor(const QDateTime& now)
{
    // Entries come many to a second; formatting a time costs more than writing the entry.
    const QDate day = now.date();
    const int second = now.time().msecsSinceStartOfDay() / 1000;
    if (day != stampedDay_ || second != stampedSecond_ || stamp_.isEmpty()) {
        stampedDay_ = day;
        stampedSecond_ = second;
        stamp_ = toAnsi(now.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")) + kMarker);
    }
    return stamp_;
}

void EventLog::save(const QString& text)
{
    try {
        attempt(text);
    } catch (const std::exception&) {
        // A passing obstacle (another writer, a slow share) gets one more full try; only the
        // second failure is the operator's business.
        attempt(text);
    }
    ++entries_;
}

void EventLog::attempt(const QString& text)
{
    // One reading of the local clock gives the file's day and the stamp: reading it costs a look at
    // the time zone file each time.
    const QDateTime now = clock_();
    const QString path = fileNameFor(now.date());
    // Always appending, also when this write creates the file: another writer's entry that lands
    // between our existence test and our open is never overwritten. Closed on every way out.
    AppendFile file(path, QStringLiteral("로그 파일"));

    const QByteArray& stamp = stampFor(now);
    const QByteArray body = toAnsi(text);
    QByteArray bytes;
    bytes.reserve(2 + stamp.size() + body.size() + 2);
    // An entry cut short (a full disk) must not swallow the start of this one. Where the file ends
    // just where our last entry ended, that entry's CR LF is known to be there.
    const qint64 size = file.size();
    if (size > 0 && !(path == lastPath_ && size == lastEnd_) && file.tail(2) != QByteArrayLiteral("\r\n"))
        bytes += "\r\n";
    bytes += stamp;
    bytes += body;
    bytes += "\r\n";
    file.appendWhole(bytes, size);
    file.close();
    lastPath_ = path;
    lastEnd_ = size + bytes.size();
}

QString logTextForReading(const QString& path, qint64 limit, bool* cut)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("로그 파일을 읽을 수 없습니다: %1 (%2)").arg(QDir::toNativeSeparators(path), file.errorString()));
    const qint64 size = file.size();
    const bool tooLong = size > limit;
    if (tooLong)
        file.seek(size - limit);
    QByteArray bytes = file.read(limit);
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("로그 파일을 읽을 수 없습니다: %1 (%2)").arg(QDir::toNativeSeparators(path), file.errorString()));
    // Cut at a line start: a double-byte character is never split there.
    if (tooLong)
        bytes.remove(0, bytes.indexOf('\n') + 1);
    if (cut)
        *cut = tooLong;
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    return fromAnsi(bytes);
}

} // namespace ledora
