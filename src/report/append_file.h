#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QFile;

namespace ledora {

// A file the program appends to with no buffer of its own, so bytes it gave up on can never reach
// the file later. On POSIX systems it is the bare system calls (open, seek, write, close): the log
// writes one entry per open, and a general file class spends as many calls again on checks.
// Failures throw ledora::Error naming the file (as "what", e.g. "로그 파일") and the system's text.
class AppendFile {
public:
    enum class Open {
        CreateOrAppend,  // the daily log: created when missing, else appended to
        CreateNew,       // a journal: never an existing file
    };

    AppendFile(const QString& path, QString what, Open how = Open::CreateOrAppend);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // CreateNew only: false when the name is taken, which is no error.
    bool opened() const;

    qint64 size();
    QByteArray tail(qint64 bytes);  // the last bytes of the file (fewer when it is shorter)
    // Writes all of bytes or, failing, takes back what of them reached the file (when nothing of
    // another writer's followed) and throws: the file never keeps a piece of them. end: the file's
    // size as the caller just read it, which spares asking again.
    void appendWhole(const QByteArray& bytes, qint64 end = -1);
    void sync();  // to the disk
    void close();

private:
    [[noreturn]] void fail(const QString& reason) const;

    QString path_;
    QString what_;
#ifdef Q_OS_WIN
    std::unique_ptr<QFile> file_;
#else
    int fd_ = -1;
#endif
};

} // namespace ledora
