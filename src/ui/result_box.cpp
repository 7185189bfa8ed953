/*
 * Builds the box shown after a job: selectable text with the job's title and outcome, one line per
 * count, and the log and journal paths, above a row of buttons. The log button opens a new viewer
 * on each press. The export and undo buttons exist only when the result allows them, and they call
 * callbacks that the window sets. Close is the default button.
 */
#include "ui/result_box.h"

#include "ui/error_box.h"
#include "ui/log_viewer.h"
#include "ui/message_boxes.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ledora {

ResultBox::ResultBox(JobResult result, QWidget* parent)
    : QDialog(parent), exportButton(nullptr), undoButton(nullptr), result_(std::move(result))
{
    setWindowTitle(MessageBoxes::programCaption());
    // The empty string becomes a blank line between the heading and the counts once the lines are
    // joined with newlines.
    QStringList lines{result_.title
                          + (result_.stopped ? QStringLiteral(": 요청대로 멈췄습니다. 끝난 단위는 저장되었습니다.")
                                             : QStringLiteral(": 마쳤습니다.")),
                      QString()};
    for (const auto& [label, count] : result_.counts)
        lines << QStringLiteral("%1: %2건").arg(label).arg(count);
    lines << QString() << QStringLiteral("로그 파일: ") + QDir::toNativeSeparators(result_.logFile);
    if (!result_.journalFile.isEmpty())
        lines << QStringLiteral("작업 기록: ") + QDir::toNativeSeparators(result_.journalFile);

    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(lines.join(QLatin1Char('\n')), this);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text_);
    auto* row = new QHBoxLayout;
    openLogButton = new QPushButton(QStringLiteral("로그 보기"), this);
    connect(openLogButton, &QPushButton::clicked, this, [this] { ErrorBox::guard([this] { openLog(); }); });
    row->addWidget(openLogButton);
    if (result_.canExport) {
        exportButton = new QPushButton(QStringLiteral("결과 엑셀 내보내기"), this);
        // When the window has set no onExport, a press does nothing.
        connect(exportButton, &QPushButton::clicked, this, [this] {
            if (onExport)
                onExport();
        });
        row->addWidget(exportButton);
    }
    if (!result_.journalFile.isEmpty()) {
        undoButton = new QPushButton(QStringLiteral("이 작업 되돌리기"), this);
        connect(undoButton, &QPushButton::clicked, this, [this] {
            // The box is accepted before onUndo runs, so the undo's questions and notices appear
            // after this box has closed.
            accept();
            if (onUndo)
                onUndo(result_.journalFile);
        });
        row->addWidget(undoButton);
    }
    // Return closes the box wherever the focus is in it.
    for (QPushButton* button : {openLogButton, exportButton, undoButton})
        if (button)
            button->setAutoDefault(false);
    closeButton = new QPushButton(QStringLiteral("닫기"), this);
    // Close is the default button and has the focus, so Return closes the box even though the
    // other buttons are not auto-default.
    closeButton->setDefault(true);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(closeButton);
    layout->addLayout(row);
    closeButton->setFocus();
}

QString ResultBox::text() const
{
    return text_->text();
}

void ResultBox::openLog()
{
    // A log of its own for every press: an earlier one may be still open beside it.
    auto* viewer = new LogViewer(result_.logFile, parentWidget());
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
    // Only the newest viewer is remembered. The QPointer turns null once that viewer is closed and
    // deletes itself, and older viewers stay open but untracked.
    viewer_ = viewer;
}

} // namespace ledora
