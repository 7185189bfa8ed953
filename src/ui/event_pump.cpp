#include "ui/event_pump.h"

#include <QCoreApplication>

namespace ledora {

EventPump::EventPump()
{
    elapsed_.start();
    clock_ = [this] { return elapsed_.elapsed(); };
}

void EventPump::restart()
{
    last_ = clock_();
}

void EventPump::serve()
{
    const qint64 now = clock_();
    if (now - last_ < kIntervalMs)
        return;
    last_ = now;
    // All events, user input included: input that waited would act once the job ends (a second
    // job, an edit); served now, the input block swallows it.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

PumpedProgress::PumpedProgress(ProgressSink& gauge, EventPump& pump) : gauge_(gauge), pump_(pump) {}

void PumpedProgress::maxChanged()
{
    gauge_.setMaxValue(maxValue());
    pump_.serve();
}

void PumpedProgress::progressChanged()
{
    gauge_.setProgress(progress());
    pump_.serve();
}

} // namespace ledora
