/*
 * Builds a read-only dialog around one log file. logTextForReading supplies the text, capped at 16
 * MiB, and sets cut when the cap applied. The dialog shows the native path with a note when cut,
 * the unwrapped text and a close button, and opens scrolled to the end. text() returns what the
 * view holds.
 */
#include "ui/log_viewer.h"

#include "report/event_log.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ledora {

LogViewer::LogViewer(const QString& path, QWidget* parent) : QDialog(parent)
{
    bool cut = false;
    // Read before any widget is made, so a log that cannot be read throws with nothing built.
    const QString text = logTextForReading(path, 16 * 1024 * 1024, &cut);
    setWindowTitle(QStringLiteral("로그 - ") + QFileInfo(path).fileName());
    auto* layout = new QVBoxLayout(this);
    // The path label can be selected with the mouse, so the operator can copy it.
    auto* where = new QLabel(QDir::toNativeSeparators(path)
                                 + (cut ? QStringLiteral("\n파일이 길어 끝의 16MB만 보입니다.") : QString()),
                             this);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(where);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setPlainText(text);
    layout->addWidget(text_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("닫기"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(760, 520);
    // Scrolled only after the text is set, so the bar's maximum covers the whole log and the
    // newest entries show.
    text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
}

QString LogViewer::text() const
{
    return text_->toPlainText();
}

} // namespace ledora
