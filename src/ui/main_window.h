#pragma once

#include "core/stop_request.h"
#include "export/automation.h"
#include "report/event_log.h"
#include "report/result_grid.h"
#include "ui/event_pump.h"
#include "ui/message_boxes.h"

#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace ledora {

class Gauge;
class ResultBox;
class RunListBox;
struct JobResult;

// The main window: every control of the program and its handlers. The handlers are thin; the work
// is done by the data module, the jobs and the reports.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QPushButton* Button2;
    QPushButton* Button1;
    QLineEdit* LabeledEdit1;
    QLabel* LabeledEdit1Label;
    Gauge* Gauge1;
    QLabel* Panel1;
    QTableView* sdg_excel;
    QCheckBox* CheckBox1;
    QPlainTextEdit* Memo1;
    QPushButton* Button3;
    QAction* exportAction;
    QAction* undoAction;
    QAction* historyAction;

    void Button2Click();
    void Button1Click();
    void excel_function();
    void sdg_excel_upload_ini();
    void login_check();
    void FormShow();
    void Button3Click();
    void undo_last_run();
    // The runs of the connected site in a list of their own; the one picked is taken back.
    void undo_from_history();
    // Takes back the run of a journal in the log's folder (the result box's undo).
    void undo_run_of(const QString& journalFile);

    // The menu of the server field or the note: its own edit entries, then the window's.
    QMenu* editMenu(QWidget* edit);

    ResultGrid& grid() { return grid_; }
    EventLog& log() { return log_; }

    // Raised when the operator closes the window during a job and agrees to stop; a job looks at it
    // between its units of work. Cleared when a job starts.
    StopRequest& stopRequest() { return stop_; }
    bool jobRunning() const { return jobRunning_; }
    // The operator closed the window during a job and had it stop after its unit.
    bool closedOnStop() const { return closeAfterJob_; }
    EventPump& eventPump() { return pump_; }

    static const QString kDesignServer;

    // For tests, each in place of the window's boxes at one place: the export's error box, and the
    // automation server it reaches.
    std::function<void(const QString& text, const QString& caption)> messageBoxHook;
    std::function<AutomationObjectPtr(const QString& className)> automationFactory;
    // For tests: the undo's question (the answer: true for yes) and its closing notice.
    std::function<bool(const QString& text, bool question)> undoBoxHook;
    // For tests: the question asked when the window is closed during a job; true is yes.
    std::function<bool(const QString& text)> questionHook;
    // For tests: the box after each job and the list of runs, built and wired but not shown; the hook
    // may press their buttons.
    std::function<void(ResultBox& box)> resultBoxHook;
    std::function<void(RunListBox& box)> runListHook;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs a job with the gauge as its progress sink, the window answering but taking no input; a
    // connection the server dropped shows in the status.
    void runJob(const std::function<void(ProgressSink& progress)>& job);
    void runJobLocked(const std::function<void(ProgressSink& progress)>& job);
    void showDisconnected();
    void showResult(JobResult result);
    // Runs the job make gives, then shows the result box with the counts of its summary.
    template <typename Make, typename Counts>
    void runAndShow(const QString& title, const Make& make, const Counts& counts, bool canExport = false);
    bool undoBox(const QString& text, bool question);
    // The dry run, the question and the undo of one journal; intro heads the question.
    void undoJournal(const QString& journal, bool finishing, const QString& intro);
    bool askToStop();
    void updateExportAction();
    void setJobsLocked(bool locked);

    ResultGrid grid_;
    EventLog log_;
    EventPump pump_;
    StopRequest stop_;
    MessageBoxes boxes_{this};  // every dialog of the window's own
    bool shown_ = false;
    bool busy_ = false;
    bool jobRunning_ = false;
    bool asking_ = false;
    bool closeAfterJob_ = false;
};

} // namespace ledora

