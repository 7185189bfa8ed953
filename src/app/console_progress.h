#pragma once

#include "core/progress_sink.h"

#include <QString>
#include <chrono>
#include <cstdio>

namespace ledora {

// A job's progress on the command line: a redrawn bar on a terminal, otherwise a plain line at
// every tenth of the way, so a log file gets a dozen lines and not a million.
class ConsoleProgress : public ProgressSink {
public:
    // A null out shows nothing.
    ConsoleProgress(QString label, std::FILE* out, bool terminal);

    // Ends the bar's line so that what follows starts on a fresh one.
    void finish();

    static bool isTerminal(std::FILE* out);

protected:
    void maxChanged() override { shown_ = -1; }
    void progressChanged() override { show(); }

private:
    void show();

    QString label_;
    std::FILE* out_;
    bool terminal_;
    int shown_ = -1;  // percent last shown (bar) or tenth last printed (lines)
    bool barOpen_ = false;
};

// "N/s" for count things done in `took`: whole numbers from 100 on, three digits below. Empty when
// the clock saw no time pass, which gives no rate at all.
QString rateText(long long count, std::chrono::nanoseconds took);

} // namespace ledora
