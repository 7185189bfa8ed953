#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace ledora {

// For as long as it lives, clicks, keys, wheel and shortcuts meant for one window are swallowed:
// a job running under it gets no second job and no edits. Other windows (a question box) are served.
class InputBlock : public QObject {
public:
    explicit InputBlock(QWidget* window);
    ~InputBlock() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inWindow(QObject* object) const;

    QPointer<QWidget> window_;
};

} // namespace ledora
