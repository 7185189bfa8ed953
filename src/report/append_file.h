#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QFile;

namespace ledora {

// A file opened for reading and appending (created when missing) and closed again within one call
// of its owner. On POSIX systems it is the bare system calls (open, seek, write, close): the log
// writes one entry per open, and a general file class spends as many calls again on checks.
// Failures throw ledora::Error with the file's path and the system's text.
class AppendFile {
public:
    explicit AppendFile(const QString& path);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    qint64 size();
    QByteArray tail(qint64 bytes);  // the last bytes of the file (fewer when it is shorter)
    void append(const QByteArray& bytes);
    void close();

private:
    [[noreturn]] void fail(const QString& reason) const;

    QString path_;
#ifdef Q_OS_WIN
    std::unique_ptr<QFile> file_;
#else
    int fd_ = -1;
#endif
};

} // namespace ledora
