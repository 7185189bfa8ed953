#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace ledora {

// The daily log: one file per local day in the work root, appended to entry by entry.
class EventLog {
public:
    using Clock = std::function<QDateTime()>;

    // An empty folder means the work root at the time of each call.
    explicit EventLog(QString folder = QString(), Clock clock = &QDateTime::currentDateTime);

    // Appends time stamp, marker, the text and CR LF in the ANSI code page; one full retry on failure.
    void save(const QString& text);

    QString fileNameFor(const QDate& day) const;
    QString currentFileName() const { return fileNameFor(clock_().date()); }
    int entriesWritten() const { return entries_; }

private:
    void attempt(const QString& text);
    // The time stamp and marker of an entry written at now, in the ANSI code page.
    const QByteArray& stampFor(const QDateTime& now);

    QString folder_;
    Clock clock_;
    int entries_ = 0;
    QString lastPath_;   // the file of our last entry
    qint64 lastEnd_ = -1;  // and its size just after it
    mutable QDate namedDay_;
    mutable QString dayName_;  // the file name of namedDay_
    QDate stampedDay_;
    int stampedSecond_ = -1;
    QByteArray stamp_;  // of that second of that day
};

// A log file as a person reads it: decoded from the ANSI code page, each CR LF and each lone CR a
// line break. A file longer than `limit` bytes gives its end, from the first line that starts
// within it, and sets *cut. Throws ledora::Error naming the file and why it could not be read.
QString logTextForReading(const QString& path, qint64 limit = 16 * 1024 * 1024, bool* cut = nullptr);

} // namespace ledora

// The log entry being composed; the log reads it and leaves it as it is.
extern QString event_data;
