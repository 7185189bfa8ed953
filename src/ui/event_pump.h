#pragma once

#include "core/progress_sink.h"

#include <QElapsedTimer>
#include <functional>

namespace ledora {

// A job runs on the main thread; between its statements and steps this lets the window system's
// pending events through, at most once per interval, so that the window repaints, can be moved and
// answers the window manager. Input to the window is for InputBlock to stop.
class EventPump {
public:
    using Clock = std::function<qint64()>;  // milliseconds
    static constexpr qint64 kIntervalMs = 50;

    EventPump();
    void setClock(Clock clock) { clock_ = std::move(clock); }  // tests: a clock that steps as they say

    void restart();  // a job begins: the interval counts from now
    void serve();    // when the interval has passed since the last time, processes pending events

private:
    QElapsedTimer elapsed_;
    Clock clock_;
    qint64 last_ = 0;
};

// The gauge as a running job's progress sink: it shows each step, then lets pending events through.
class PumpedProgress : public ProgressSink {
public:
    PumpedProgress(ProgressSink& gauge, EventPump& pump);

protected:
    void maxChanged() override;
    void progressChanged() override;

private:
    ProgressSink& gauge_;
    EventPump& pump_;
};

} // namespace ledora
