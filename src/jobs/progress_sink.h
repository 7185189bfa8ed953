#pragma once

namespace ledora {

// Where a job shows how far it has gone: the window's gauge, or a bar on the terminal.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setMaxValue(int max) = 0;
    virtual void setProgress(int progress) = 0;
    virtual int progress() const = 0;
    void addProgress(int step) { setProgress(progress() + step); }
};

} // namespace ledora
