#pragma once

#include "ui/log_viewer.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;

namespace ledora {

// What a job in the window did, for the box after it.
struct JobResult {
    QString title; // the job's caption
    bool stopped = false; // ended early on the operator's request, after a whole unit
    std::vector<std::pair<QString, int>> counts;
    QString logFile;
    QString journalFile; // empty when the run changed nothing
    bool canExport = false;
};

// The box after each job: its counts, the log's path, and what may follow: the log decoded for
// reading, the grid's export (the check) and the undo of this run.
class ResultBox : public QDialog {
public:
    ResultBox(JobResult result, QWidget* parent);

    const JobResult& result() const { return result_; }
    QString text() const;
    // The log's window last opened from here, while it is open.
    LogViewer* viewer() const { return viewer_; }

    QPushButton* openLogButton;
    QPushButton* exportButton; // null unless the grid can be exported
    QPushButton* undoButton; // null unless the run changed ledora
    QPushButton* closeButton;

    // Set by the window: what the export and the undo buttons start. The undo closes the box first.
    std::function<void()> onExport;
    std::function<void(const QString& journal)> onUndo;

private:
    void openLog();

    JobResult result_;
    QLabel* text_;
    QPointer<LogViewer> viewer_;
};

} // namespace ledora
