#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace ledora {

// A daily log decoded for reading, in a window of its own: the log is in the Korean ANSI code page,
// which an editor of a Linux desktop shows as garbage. Read-only, scrolled to the newest entry.
class LogViewer : public QDialog {
public:
    // Throws ledora::Error when the log cannot be read.
    LogViewer(const QString& path, QWidget* parent);

    QString text() const;

private:
    QPlainTextEdit* text_;
};

} // namespace ledora
