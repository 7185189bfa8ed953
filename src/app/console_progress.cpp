/*
 * Shows a job's progress on the console as its ProgressSink. The sink calls maxChanged, which
 * forgets what was last shown, and progressChanged, which redraws through show. On a terminal show
 * rewrites one line in place whenever the whole percent changes; elsewhere it prints a line each
 * time a new tenth is reached. finish closes the in-place line. rateText formats a per-second
 * rate.
 */
#include "app/console_progress.h"

#include <algorithm>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace ledora {

ConsoleProgress::ConsoleProgress(QString label, std::FILE* out, bool terminal)
    : label_(std::move(label)), out_(out), terminal_(terminal)
{
}

bool ConsoleProgress::isTerminal(std::FILE* out)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(out)) != 0;
#else
    return isatty(fileno(out)) != 0;
#endif
}

void ConsoleProgress::show()
{
    const int max = maxValue();
    if (!out_ || max == 0)
        return;
    // 100LL keeps the product in 64 bits; for example 250 of 1000 gives 25.
    const int percent = static_cast<int>(100LL * progress() / max);
    const QByteArray label = label_.toLocal8Bit();
    if (terminal_) {
        if (percent == shown_)
            return;
        constexpr int width = 30;
        // At 25% this gives 25 * 30 / 100 = 7 '#' marks and 23 dots.
        const int filled = percent * width / 100;
        std::fprintf(out_, "\r%s [%s%s] %3d%% %d/%d", label.constData(),
                     QByteArray(filled, '#').constData(), QByteArray(width - filled, '.').constData(),
                     percent, progress(), max);
        barOpen_ = true;
    } else {
        const int tenth = percent / 10;
        // shown_ is -1 after maxChanged, and -1 / 10 truncates to 0, the same as the first tenth,
        // so the shown_ >= 0 test makes the 0% line print.
        if (tenth == shown_ / 10 && shown_ >= 0)
            return;
        std::fprintf(out_, "%s: %d%% (%d/%d)\n", label.constData(), tenth * 10, progress(), max);
    }
    // In line mode this stores the percent, and the next call compares its tenth.
    shown_ = percent;
    std::fflush(out_);
}

QString rateText(long long count, std::chrono::nanoseconds took)
{
    if (took.count() <= 0)
        return QString();
    const double perSecond = static_cast<double>(count) / std::chrono::duration<double>(took).count();
    // For example 1234.6 per second gives "1235/s", and 12.345 gives "12.3/s".
    return (perSecond >= 100 ? QString::number(qRound64(perSecond)) : QString::number(perSecond, 'g', 3))
        + QStringLiteral("/s");
}

void ConsoleProgress::finish()
{
    if (!out_)
        return;
    if (barOpen_)
        std::fputc('\n', out_);
    barOpen_ = false;
    std::fflush(out_);
}

} // namespace ledora
