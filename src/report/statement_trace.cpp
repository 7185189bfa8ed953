#include "report/statement_trace.h"

#include "core/error.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ledora {

namespace {

QString shown(const QString& file) { return QDir::toNativeSeparators(file); }

Error cannotOpen(const QString& file, const QString& why)
{
    return Error(QStringLiteral("문장 추적 파일을 열 수 없습니다: %1 (%2)").arg(shown(file), why));
}

Error notATrace(const QString& file, const QString& what)
{
    return Error(QStringLiteral("문장 추적 파일로 쓸 수 없습니다: %1은 %2입니다. 그대로 두었으니 새 파일 이름이나 이 "
                                "프로그램이 전에 만든 추적 파일을 주십시오")
                     .arg(shown(file), what));
}

#ifdef Q_OS_UNIX
QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("폴더");
    if (S_ISFIFO(mode))
        return QStringLiteral("FIFO(이름 있는 파이프)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("장치");
    if (S_ISSOCK(mode))
        return QStringLiteral("소켓");
    return QStringLiteral("일반 파일이 아닌 것");
}

// The title line at the start of the open file `fd`.
bool startsWithTitle(int fd)
{
    const QByteArray title = StatementTrace::titleLine().toUtf8() + '\n';
    QByteArray head(title.size(), '\0');
    qsizetype got = 0;
    while (got < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + got, static_cast<size_t>(head.size() - got), got);
        if (n <= 0)
            break;
        got += n;
    }
    return got == head.size() && head == title;
}

// A new file (made here, never one that appeared meanwhile), or a trace that is there, opened to
// append. What is not a regular file is never opened for writing: a FIFO with no reader would
// hold the job, a device would swallow the trace or fill up without end.
int openTraceFile(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0)
        return fd;
    if (errno != EEXIST)
        throw cannotOpen(file, systemReason());
    struct stat seen {};
    if (::stat(path.constData(), &seen) != 0)  // a link to nothing, say
        throw notATrace(file, QStringLiteral("만들 수 없는 이름(%1)").arg(systemReason()));
    if (!S_ISREG(seen.st_mode))
        throw notATrace(file, kindOf(seen.st_mode));
    // O_NONBLOCK: should the name have become a FIFO since, opening it does not wait for a reader.
    fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw cannotOpen(file, systemReason());
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != seen.st_ino ||
        opened.st_dev != seen.st_dev) {
        ::close(fd);
        throw notATrace(file, QStringLiteral("열던 사이에 바뀐 파일"));
    }
    if (!startsWithTitle(fd)) {
        ::close(fd);
        throw notATrace(file, QStringLiteral("이 프로그램의 추적 파일이 아닌 파일"));
    }
    ::fcntl(fd, F_SETFL, O_APPEND);
    return fd;
}
#endif

} // namespace

const QString& StatementTrace::titleLine()
{
    static const QString title =
        QStringLiteral("# sent\tms\tquery\toutcome, then the statement, each line indented by a tab");
    return title;
}

StatementTrace::StatementTrace(const QString& file) : path_(file), file_(file)
{
#ifdef Q_OS_UNIX
    const int fd = openTraceFile(file);
    if (!file_.open(fd, QIODevice::Append | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw cannotOpen(file, file_.errorString());
    }
#else
    const QFileInfo info(file);
    if (info.exists()) {
        if (!info.isFile())
            throw notATrace(file, info.isDir() ? QStringLiteral("폴더") : QStringLiteral("일반 파일이 아닌 것"));
        QFile existing(file);
        if (!existing.open(QIODevice::ReadOnly))
            throw cannotOpen(file, existing.errorString());
        if (existing.readLine() != titleLine().toUtf8() + '\n')
            throw notATrace(file, QStringLiteral("이 프로그램의 추적 파일이 아닌 파일"));
    }
    if (!file_.open(info.exists() ? QIODevice::Append | QIODevice::Unbuffered
                                  : QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        throw cannotOpen(file, file_.errorString());
#endif
    append(titleLine());
}

void StatementTrace::write(const QString& statement, const QString& queryName, const QDateTime& sent,
                           std::chrono::nanoseconds took, bool failed) noexcept
{
    try {
        QString record = sent.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('\t')
            + QString::number(std::chrono::duration<double, std::milli>(took).count(), 'f', 3) + QLatin1Char('\t')
            + queryName + QLatin1Char('\t') + (failed ? QStringLiteral("failed") : QStringLiteral("ok"));
        for (const QString& line : statement.split(QLatin1Char('\n')))
            record += QStringLiteral("\n\t") + line;
        append(record);
    } catch (const std::exception& error) {
        if (failure_.isEmpty())
            failure_ = QString::fromLocal8Bit(error.what());
    }
}

void StatementTrace::append(const QString& record)
{
    if (!failure_.isEmpty())
        return;
    const QByteArray bytes = record.toUtf8() + '\n';
    // Unbuffered, so a run that ends abruptly still shows the statement it was on. A short write is
    // followed by another, whose failure gives the system's reason.
    for (qsizetype written = 0; written < bytes.size();) {
        const qint64 n = file_.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            failure_ = file_.errorString();
            return;
        }
        written += n;
    }
}

void StatementTrace::finish()
{
    if (!failure_.isEmpty())
        throw Error(QStringLiteral("문장 추적 파일을 쓰지 못했습니다: %1 (%2)").arg(shown(path_), failure_));
}

} // namespace ledora
