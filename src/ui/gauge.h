#pragma once

#include "core/progress_sink.h"

#include <QProgressBar>

namespace ledora {

// Progress gauge: 0..MaxValue with the percentage as text; a maximum of 0 shows 0 % instead of a
// busy bar.
class Gauge : public QProgressBar, public ProgressSink {
    Q_OBJECT
public:
    explicit Gauge(QWidget* parent = nullptr);

protected:
    void maxChanged() override { show_(); }
    void progressChanged() override { show_(); }

private:
    void show_();
};

} // namespace ledora
