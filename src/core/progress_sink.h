#pragma once

#include <algorithm>

namespace ledora {

// Where a job shows how far it has gone: the window's gauge, or a bar on the terminal. Progress
// stays within 0..maximum, as on the gauge: a job may step past the count it announced.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    void setMaxValue(int max)
    {
        max_ = std::max(max, 0);
        progress_ = std::clamp(progress_, 0, max_);
        maxChanged();
    }
    void setProgress(int progress)
    {
        progress_ = std::clamp(progress, 0, max_);
        progressChanged();
    }
    void addProgress(int step) { setProgress(progress_ + step); }
    int maxValue() const { return max_; }
    int progress() const { return progress_; }

protected:
    virtual void maxChanged() = 0;
    virtual void progressChanged() = 0;

private:
    int max_ = 100;
    int progress_ = 0;
};

} // namespace ledora
