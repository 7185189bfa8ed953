#include "ui/gauge.h"

#include <algorithm>

namespace ledora {

Gauge::Gauge(QWidget* parent) : QProgressBar(parent)
{
    setOrientation(Qt::Horizontal);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    setFormat(QStringLiteral("%p%"));
    setStyleSheet(QStringLiteral("QProgressBar { background: white; border: 1px solid black; }"
                                 "QProgressBar::chunk { background: #008040; }"));
    show_();
}

void Gauge::show_()
{
    // QProgressBar turns a 0..0 range into a busy indicator; keep a real range instead.
    setRange(0, std::max(maxValue(), 1));
    setValue(progress());
}

} // namespace ledora
