#include "report/append_file.h"

#include "core/error.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ledora {

void AppendFile::fail(const QString& reason) const
{
    throw Error(QStringLiteral("로그 파일을 기록할 수 없습니다: %1 (%2)").arg(path_, reason));
}

#ifdef Q_OS_WIN

AppendFile::AppendFile(const QString& path) : path_(path), file_(std::make_unique<QFile>(path))
{
    if (!file_->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        fail(file_->errorString());
}

AppendFile::~AppendFile() = default;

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

void AppendFile::append(const QByteArray& bytes)
{
    if (file_->write(bytes) != bytes.size())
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

AppendFile::AppendFile(const QString& path) : path_(path)
{
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0)
        fail(systemText(errno));
}

AppendFile::~AppendFile()
{
    if (fd_ >= 0)
        ::close(fd_);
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
    const ssize_t got = ::pread(fd_, data.data(), static_cast<size_t>(count), static_cast<off_t>(end - count));
    if (got < 0)
        fail(systemText(errno));
    data.truncate(got);
    return data;
}

void AppendFile::append(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(systemText(errno));
        }
        data += written;
        left -= written;
    }
}

void AppendFile::close()
{
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail(systemText(errno));
}

#endif

} // namespace ledora
