#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <chrono>

namespace ledora {

// A file a DBA reads to see what the program sent to the server. Per statement one header line,
// tab-separated: time sent (local, to the millisecond), duration in milliseconds, query object,
// "ok" or "failed"; then the statement's lines, each indented by a tab. UTF-8.
class StatementTrace {
public:
    // Creates or empties the file; ledora::Error when it cannot.
    explicit StatementTrace(const QString& file);

    // For the connection's timed trace hook: never throws; a failed write is kept for finish().
    void write(const QString& statement, const QString& queryName, const QDateTime& sent,
               std::chrono::nanoseconds took, bool failed) noexcept;

    // Flushes; ledora::Error naming the file when any write failed.
    void finish();

private:
    void append(const QString& record);

    QFile file_;
    QString failure_;
};

} // namespace ledora
