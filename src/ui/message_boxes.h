#pragma once

#include "core/operator.h"

#include <QPointer>
#include <QWidget>

namespace ledora {

// The operator in the window: a message box for each, modal to the window it is given (to the whole
// program without one), captioned with the program's name unless a caption is given.
class MessageBoxes : public Operator {
public:
    explicit MessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}

    void error(const QString& text, const QString& caption = {}) override;
    void tell(const QString& text, const QString& caption = {}) override;
    bool ask(const QString& question, const QString& caption = {}) override;

    // The program file's name up to its first dot: the caption of the program's boxes.
    static QString programCaption();

private:
    QPointer<QWidget> parent_;
};

} // namespace ledora
