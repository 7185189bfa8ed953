/*
 * Shows a site's runs as a table and lets the operator pick one to take back. The constructor adds
 * one row per run and selects the first. The undo button is enabled only while the current row is
 * undoable. Both that button and activating a row go through choose, which records the run's
 * journal file name and accepts the dialog.
 */
#include "ui/run_list_box.h"

#include "ui/message_boxes.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ledora {

namespace {

// Text for the undone column. A run with no units shows a dash; otherwise it shows no, all, or a
// fraction. For example, 2 of 5 units undone gives 2/5 followed by the unit word.
QString undoneText(const RunRow& run)
{
    if (run.units == 0)
        return QStringLiteral("-");
    if (run.unitsUndone == 0)
        return QStringLiteral("아니오");
    if (run.unitsUndone == run.units)
        return QStringLiteral("모두");
    return QStringLiteral("%1/%2 단위").arg(run.unitsUndone).arg(run.units);
}

} // namespace

RunListBox::RunListBox(const std::vector<RunRow>& runs, const QString& server, QWidget* parent)
    : QDialog(parent), runs_(runs)
{
    setWindowTitle(MessageBoxes::programCaption());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("서버 %1의 작업 기록 (최근 것부터)").arg(server), this));
    list = new QTreeWidget(this);
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("번호"), QStringLiteral("시작"), QStringLiteral("작업"),
                           QStringLiteral("단위"), QStringLiteral("행"), QStringLiteral("되돌림"),
                           QStringLiteral("작업 기록 파일")});
    for (const RunRow& run : runs_) {
        auto* item = new QTreeWidgetItem(list,
                                         {QString::number(run.number), run.started, run.job, QString::number(run.units),
                                          QString::number(run.rows), undoneText(run), run.fileName});
        // The number, units and rows columns are right-aligned, as numbers are.
        for (const int column : {0, 3, 4})
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(list);

    auto* buttons = new QDialogButtonBox(this);
    undoButton = buttons->addButton(QStringLiteral("되돌리기"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("닫기"), QDialogButtonBox::RejectRole);
    // The accepted signal goes to choose rather than straight to accept, so the dialog stays open
    // when the current row has nothing to undo.
    connect(buttons, &QDialogButtonBox::accepted, this,
            [this] { choose(list->indexOfTopLevelItem(list->currentItem())); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list, &QTreeWidget::currentItemChanged, this, &RunListBox::updateButton);
    connect(list, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { choose(list->indexOfTopLevelItem(item)); });
    layout->addWidget(buttons);
    // Selecting the first row already runs updateButton through currentItemChanged. The explicit
    // call also covers an empty list, where the button starts disabled.
    if (!runs_.empty())
        list->setCurrentItem(list->topLevelItem(0));
    updateButton();
    resize(720, 360);
}

bool RunListBox::choose(int row)
{
    // This refuses any row outside the list, including -1 when no item is current, and any run
    // with nothing left to undo.
    if (row < 0 || row >= static_cast<int>(runs_.size()) || !runs_[static_cast<std::size_t>(row)].undoable)
        return false;
    chosen_ = runs_[static_cast<std::size_t>(row)].fileName;
    accept();
    return true;
}

void RunListBox::updateButton()
{
    const int row = list->indexOfTopLevelItem(list->currentItem());
    undoButton->setEnabled(row >= 0 && runs_[static_cast<std::size_t>(row)].undoable);
}

} // namespace ledora
