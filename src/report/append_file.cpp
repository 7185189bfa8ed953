/*
 * Opens a file for appending and writes each block whole or not at all, throwing ledora::Error on
 * failure. Windows goes through QFile, other systems through a POSIX descriptor opened with
 * O_APPEND. Under Open::CreateNew, a file that already exists is no error: the object is built
 * unopened and opened() reports false. tail reads back the last bytes, and sync pushes written
 * data to the disk.
 */
#include "report/append_file.h"

#include "core/error.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ledora {

void AppendFile::fail(const QString& reason) const
{
    // Always throws, so no caller code runs after a call to fail.
    throw Error(QStringLiteral("%1을 기록할 수 없습니다: %2 (%3)").arg(what_, path_, reason));
}

#ifdef Q_OS_WIN

AppendFile::AppendFile(const QString& path, QString what, Open how)
    : path_(path), what_(std::move(what)), file_(std::make_unique<QFile>(path))
{
    QIODevice::OpenMode mode = QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered;
    if (how == Open::CreateNew)
        mode |= QIODevice::NewOnly;
    // Under CreateNew, an open that failed on an existing file leaves the object unopened instead
    // of throwing.
    if (!file_->open(mode)) {
        if (how == Open::CreateNew && QFileInfo::exists(path))
            return;
        fail(file_->errorString());
    }
}

AppendFile::~AppendFile() = default;

bool AppendFile::opened() const
{
    return file_->isOpen();
}

qint64 AppendFile::size()
{
    return file_->size();
}

QByteArray AppendFile::tail(qint64 bytes)
{
    const qint64 size = file_->size();
    const qint64 count = std::min(size, bytes);
    if (!file_->seek(size - count))
        fail(file_->errorString());
    return file_->read(count);
}

void AppendFile::appendWhole(const QByteArray& bytes, qint64 end)
{
    // A negative end means the caller does not know the size, so it is read now.
    const qint64 before = end >= 0 ? end : file_->size();
    const qint64 written = file_->write(bytes);
    if (written == bytes.size())
        return;
    const QString why = file_->errorString();
    // The file is cut back only when it grew by exactly what this call wrote, so bytes of another
    // writer stay.
    if (file_->size() == before + std::max<qint64>(written, 0))
        file_->resize(before);
    fail(why);
}

void AppendFile::sync()
{
    // _commit flushes the handle's written data to the disk.
    if (_commit(file_->handle()) != 0)
        fail(file_->errorString());
}

void AppendFile::close()
{
    file_->close();
    if (file_->error() != QFileDevice::NoError)
        fail(file_->errorString());
}

#else

namespace {
QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

AppendFile::AppendFile(const QString& path, QString what, Open how) : path_(path), what_(std::move(what))
{
    // O_APPEND puts each write at the current end. O_CLOEXEC keeps the descriptor out of child
    // processes.
    int flags = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC;
    if (how == Open::CreateNew)
        flags |= O_EXCL | O_NOFOLLOW;
    // Mode 0666 is reduced by the process umask.
    fd_ = ::open(QFile::encodeName(path).constData(), flags, 0666);
    if (fd_ < 0 && !(how == Open::CreateNew && errno == EEXIST))
        fail(systemText(errno));
}

AppendFile::~AppendFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool AppendFile::opened() const
{
    return fd_ >= 0;
}

qint64 AppendFile::size()
{
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0)
        fail(systemText(errno));
    return end;
}

QByteArray AppendFile::tail(qint64 bytes)
{
    const qint64 end = size();
    const qint64 count = std::min(end, bytes);
    QByteArray data(count, Qt::Uninitialized);
    // pread reads at an offset without moving the file position. Example: end 100 and bytes 30
    // reads offsets 70 to 99.
    const ssize_t got = ::pread(fd_, data.data(), static_cast<size_t>(count), static_cast<off_t>(end - count));
    if (got < 0)
        fail(systemText(errno));
    // A short read leaves the array holding only the bytes read.
    data.truncate(got);
    return data;
}

void AppendFile::appendWhole(const QByteArray& bytes, qint64 known)
{
    const qint64 before = known >= 0 ? known : size();
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // write may take fewer bytes than asked, so the loop resumes where it stopped and retries
    // after EINTR.
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            // Cut back only where the file ends just after our part: another writer's bytes behind
            // it are not ours to take.
            const off_t end = ::lseek(fd_, 0, SEEK_END);
            // Example: before 100, a block of 50, 20 written, then an error: the file is cut back
            // to 100 only if it now ends at 120.
            if (end == before + (bytes.size() - left) && ::ftruncate(fd_, static_cast<off_t>(before)) != 0)
                fail(systemText(error) + QStringLiteral("; 쓰다 만 부분도 지우지 못했습니다: ") + systemText(errno));
            // Reached when no cut was due or the cut succeeded; the original error is reported.
            fail(systemText(error));
        }
        data += written;
        left -= written;
    }
}

void AppendFile::sync()
{
    if (::fsync(fd_) != 0)
        fail(systemText(errno));
}

void AppendFile::close()
{
    // fd_ is cleared before closing, so the destructor never closes the descriptor again, even
    // when close fails.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail(systemText(errno));
}

#endif

} // namespace ledora
