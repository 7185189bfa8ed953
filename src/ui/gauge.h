#pragma once

#include "jobs/progress_sink.h"

#include <QProgressBar>

namespace ledora {

// Progress gauge: 0..MaxValue with the percentage as text; progress is kept within the range and a
// maximum of 0 shows 0 % instead of a busy bar.
class Gauge : public QProgressBar, public ProgressSink {
    Q_OBJECT
public:
    explicit Gauge(QWidget* parent = nullptr);

    void setMaxValue(int max) override;
    void setProgress(int progress) override;
    int progress() const override { return progress_; }
    int maxValue() const { return max_; }

private:
    void show_();

    int max_ = 100;
    int progress_ = 0;
};

} // namespace ledora
