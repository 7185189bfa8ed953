#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <chrono>

namespace ledora {

// A file a DBA reads to see what the program sent to the server. Per statement one header line,
// tab-separated: time sent (local, to the millisecond), duration in milliseconds, query object,
// "ok" or "failed"; then the statement's lines, each indented by a tab. UTF-8. Each run starts with
// the title line, which is also how a trace is told from any other file.
class StatementTrace {
public:
    // Creates the file, or appends to a trace that is there. Anything else that is there (another
    // file, a folder, a FIFO, a device) is left as it is: ledora::Error naming it, as when the file
    // cannot be made.
    explicit StatementTrace(const QString& file);

    // For the connection's timed trace hook: never throws; a failed write is kept for finish().
    void write(const QString& statement, const QString& queryName, const QDateTime& sent,
               std::chrono::nanoseconds took, bool failed) noexcept;

    // ledora::Error naming the file when any write failed.
    void finish();

    static const QString& titleLine();

private:
    void append(const QString& record);

    QString path_;
    QFile file_;
    QString failure_;
};

} // namespace ledora
