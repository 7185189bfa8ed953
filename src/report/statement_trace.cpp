#include "report/statement_trace.h"

#include "core/error.h"

#include <QDir>

namespace ledora {

namespace {

QString shown(const QString& file) { return QDir::toNativeSeparators(file); }

} // namespace

StatementTrace::StatementTrace(const QString& file) : file_(file)
{
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw Error(QStringLiteral("문장 추적 파일을 열 수 없습니다: %1 (%2)").arg(shown(file), file_.errorString()));
    append(QStringLiteral("# sent\tms\tquery\toutcome, then the statement, each line indented by a tab"));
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
    // Flushed at once, so a run that ends abruptly still shows the statement it was on.
    if (file_.write(bytes) != bytes.size() || !file_.flush())
        failure_ = file_.errorString();
}

void StatementTrace::finish()
{
    if (failure_.isEmpty() && !file_.flush())
        failure_ = file_.errorString();
    if (!failure_.isEmpty())
        throw Error(QStringLiteral("문장 추적 파일을 쓰지 못했습니다: %1 (%2)").arg(shown(file_.fileName()), failure_));
}

} // namespace ledora
