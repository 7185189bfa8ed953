/*
 * The main window: a fixed-size form whose buttons connect to the server and run the duplicate
 * check and the price registration. A context menu and Ctrl+E export the result grid, and two
 * actions undo runs from their journals. Every job passes through runJob, which locks buttons and
 * input, lets events through on each statement and turns a lost connection into the disconnected
 * state. A close during a job is asked about between units and takes effect once the job ends. An
 * undo runs dry, asks with the counts, then applies; hooks let tests stand in for each box.
 */
#include "ui/main_window.h"

#include "core/error.h"
#include "data/data_module.h"
#include "data/provider.h"
#include "data/record_number.h"
#include "jobs/duplicate_check.h"
#include "jobs/job_route.h"
#include "jobs/price_registration.h"
#include "jobs/undo_run.h"
#include "journal/change_journal.h"
#include "journal/journal_history.h"
#include "journal/run_list.h"
#include "export/excel_export.h"
#include "ui/desktop_open.h"
#include "ui/error_box.h"
#include "ui/gauge.h"
#include "ui/input_block.h"
#include "ui/keyboard.h"
#include "ui/result_box.h"
#include "ui/run_list_box.h"
#include "core/settings_file.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>

ledora::TForm1* Form1 = nullptr;

namespace ledora {

const QString TForm1::kDesignServer = QStringLiteral("localhost");

namespace {

QFont windowFont()
{
    // GulimChe where Windows fonts are installed; otherwise a Korean monospaced face, so Hangul
    // never falls back to boxes.
    const QStringList families = QFontDatabase::families();
    QString family = QStringLiteral("NanumGothicCoding");
    // GulimChe may be listed under its Latin or its Korean name; the first one installed wins, and
    // otherwise the Nanum face is used.
    for (const QString& wanted : {QStringLiteral("GulimChe"), QStringLiteral("굴림체")}) {
        if (families.contains(wanted, Qt::CaseInsensitive)) {
            family = wanted;
            break;
        }
    }
    QFont font(family);
    font.setPixelSize(12);
    font.setBold(true);
    // The hint steers Qt's fallback toward a monospaced face when the chosen family is missing.
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// Each click runs the member function under ErrorBox::guard, so an exception from a handler
// becomes the error box and never leaves the slot. The form is the connection's context, so the
// connection ends with the form.
template <typename Handler>
void wire(QPushButton* button, TForm1* form, Handler handler)
{
    QObject::connect(button, &QPushButton::clicked, form,
                     [form, handler] { ErrorBox::guard([form, handler] { (form->*handler)(); }); });
}

// The export's dialogs: the window's boxes, or the test's hook in place of its error box.
class ExportDialogs : public Operator {
public:
    using Hook = std::function<void(const QString& text, const QString& caption)>;
    // Both are held by reference: the operator boxes and the hook must outlive this object, as
    // boxes_ and messageBoxHook do in excel_function.
    ExportDialogs(Operator& boxes, const Hook& hook) : boxes_(boxes), hook_(hook) {}

    void error(const QString& text, const QString& caption) override
    {
        // Only errors go to the hook; tell and ask always reach the real boxes.
        if (hook_)
            hook_(text, caption);
        else
            boxes_.error(text, caption);
    }
    void tell(const QString& text, const QString& caption) override { boxes_.tell(text, caption); }
    bool ask(const QString& question, const QString& caption) override { return boxes_.ask(question, caption); }

private:
    Operator& boxes_;
    const Hook& hook_;
};

// The hourglass while it lives.
class BusyCursor {
public:
    // Override cursors stack, so nested BusyCursors each pop only their own.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// While it lives the buttons show that they take nothing now. Disabling a focused button moves the
// focus on, into the server field with its text selected: the focus and the field's selection come
// back as they were.
class ButtonsLocked {
public:
    // The focus and the selection are saved before any button is disabled, since disabling the
    // focused button is what moves the focus.
    ButtonsLocked(TForm1& form, std::initializer_list<QPushButton*> buttons) : form_(form)
    {
        focus_ = form.focusWidget();
        cursor_ = form.LabeledEdit1->cursorPosition();
        selectionStart_ = form.LabeledEdit1->selectionStart();
        selectionLength_ = form.LabeledEdit1->selectionLength();
        for (QPushButton* button : buttons) {
            // Each button's own state is kept, so a button that was disabled before the lock stays
            // disabled after it.
            buttons_.emplace_back(button, button->isEnabled());
            button->setEnabled(false);
        }
    }
    ~ButtonsLocked()
    {
        // Buttons are enabled before the focus is restored, since focus cannot land on a disabled
        // button.
        for (const auto& [button, enabled] : buttons_)
            button->setEnabled(enabled);
        // QPointer: a focus widget deleted during the lock is skipped.
        if (focus_)
            focus_->setFocus(Qt::OtherFocusReason);
        // A saved selection takes precedence; without one, only the cursor position comes back.
        if (selectionLength_ > 0)
            form_.LabeledEdit1->setSelection(selectionStart_, selectionLength_);
        else
            form_.LabeledEdit1->setCursorPosition(cursor_);
    }
    ButtonsLocked(const ButtonsLocked&) = delete;
    ButtonsLocked& operator=(const ButtonsLocked&) = delete;

private:
    TForm1& form_;
    QPointer<QWidget> focus_;
    int cursor_ = 0;
    int selectionStart_ = -1;
    int selectionLength_ = 0;
    std::vector<std::pair<QPushButton*, bool>> buttons_;
};

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("ledora_autosave 1.4"));
    // CustomizeWindowHint keeps only the listed decorations: a title, the system menu and a close
    // button, with no minimise or maximise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint);
    // Every child below is placed by absolute geometry inside this fixed 305 by 301 area.
    setFixedSize(305, 301);
    move(0, 0);
    setFont(windowFont());
    // The installed theme's icon; the built-in one when the program runs from its build tree.
    setWindowIcon(QIcon::fromTheme(QStringLiteral("ledora_autosave"), QIcon(QStringLiteral(":/icons/ledora_autosave.png"))));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    Button2 = new QPushButton(QStringLiteral("서버연결"), this);
    Button2->setGeometry(8, 13, 113, 68);

    Button1 = new QPushButton(QStringLiteral("거래선 단가 자동 점검"), this);
    Button1->setGeometry(8, 129, 289, 40);
    // The job buttons start disabled; only Button2Click enables them, after a successful
    // connection.
    Button1->setEnabled(false);

    // The field starts with the design server; FormShow replaces it with the host from the
    // settings file.
    LabeledEdit1 = new QLineEdit(kDesignServer, this);
    LabeledEdit1->setGeometry(136, 61, 161, 20);
    LabeledEdit1Label = new QLabel(QStringLiteral("서버위치"), this);
    // The label sits above the field: a 3-pixel gap and a 12-pixel height put its top at 61 - 15 =
    // 46.
    LabeledEdit1Label->setGeometry(136, 61 - 3 - 12, 52, 12);
    LabeledEdit1Label->setBuddy(LabeledEdit1);

    Gauge1 = new Gauge(this);
    Gauge1->setGeometry(8, 262, 289, 31);

    Panel1 = new QLabel(QStringLiteral("-"), this);
    Panel1->setGeometry(136, 13, 161, 26);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setBackgroundRole(QPalette::Button);
    Panel1->setAutoFillBackground(true);

    // The grid is placed below the window's 301-pixel height and is hidden: it exists as the view
    // of the jobs' result model.
    sdg_excel = new QTableView(this);
    sdg_excel->setGeometry(24, 450, 153, 89);
    sdg_excel->setModel(&grid_);
    sdg_excel->setVisible(false);

    // Hidden but read: its checked state, true from here on, goes to every DuplicateCheck.
    CheckBox1 = new QCheckBox(QStringLiteral("중복코드삭제시 체크"), this);
    CheckBox1->setGeometry(24, 408, 201, 17);
    CheckBox1->setChecked(true);
    CheckBox1->setVisible(false);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(8, 175, 289, 74);
    Memo1->setPlainText(QStringLiteral("1. 거래선 단가...체크\n\n2. 사용자 납품단가 삭제분, 자동 등록"));
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette memo = Memo1->palette();
    memo.setColor(QPalette::Base, QColor(255, 255, 128));
    Memo1->setPalette(memo);

    Button3 = new QPushButton(QStringLiteral("사용자 단가삭제처리내역 -> 자동등록"), this);
    Button3->setGeometry(8, 87, 289, 40);
    Button3->setEnabled(false);

    // The gauge and the status panel never take focus, so Tab moves only among the controls in the
    // order below.
    Gauge1->setFocusPolicy(Qt::NoFocus);
    Panel1->setFocusPolicy(Qt::NoFocus);
    // The note passes Tab on, so Tab reaches the registration button after it.
    Memo1->setTabChangesFocus(true);
    setTabOrder(Button2, Button1);
    setTabOrder(Button1, LabeledEdit1);
    setTabOrder(LabeledEdit1, sdg_excel);
    setTabOrder(sdg_excel, CheckBox1);
    setTabOrder(CheckBox1, Memo1);
    setTabOrder(Memo1, Button3);

    // The export has no button of its own: a context menu on the window and Ctrl+E.
    exportAction = new QAction(QStringLiteral("결과 엑셀 내보내기"), this);
    exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // WindowShortcut: Ctrl+E works from any widget in this window, and ShortcutWinsOverEdit keeps
    // the edit fields from taking it.
    exportAction->setShortcutContext(Qt::WindowShortcut);
    addAction(exportAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(exportAction, &QAction::triggered, this, [this] { ErrorBox::guard([this] { excel_function(); }); });
    // Rows inserted, a reset or changed cells each re-check whether there is anything to export.
    connect(&grid_, &QAbstractItemModel::rowsInserted, this, &TForm1::updateExportAction);
    connect(&grid_, &QAbstractItemModel::modelReset, this, &TForm1::updateExportAction);
    connect(&grid_, &QAbstractItemModel::dataChanged, this, &TForm1::updateExportAction);
    updateExportAction();
    // One filter, parented to the form, serves both edit fields.
    auto* shortcutWins = new ShortcutWinsOverEdit(exportAction, this);
    LabeledEdit1->installEventFilter(shortcutWins);
    Memo1->installEventFilter(shortcutWins);

    auto* returnPresses = new ReturnPressesButton(this);
    // Only these three buttons press on Return and Enter.
    for (QPushButton* button : {Button2, Button1, Button3})
        returnPresses->watch(button);

    // Taking back the last run: in the same menu, once connected.
    undoAction = new QAction(QStringLiteral("마지막 작업 되돌리기"), this);
    // Disabled until a connection succeeds, like the job buttons.
    undoAction->setEnabled(false);
    addAction(undoAction);
    connect(undoAction, &QAction::triggered, this, [this] { ErrorBox::guard([this] { undo_last_run(); }); });
    // Any earlier run, from the list of the site's runs.
    historyAction = new QAction(QStringLiteral("작업 기록에서 되돌리기..."), this);
    historyAction->setEnabled(false);
    addAction(historyAction);
    connect(historyAction, &QAction::triggered, this, [this] { ErrorBox::guard([this] { undo_from_history(); }); });

    // The fields have menus of their own, which would hide the window's: theirs gets it added.
    for (QWidget* edit : std::initializer_list<QWidget*>{LabeledEdit1, Memo1}) {
        // The field's own menu is replaced by editMenu, which appends the window's actions to it.
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& at) {
            QMenu* menu = editMenu(edit);
            // Deleted on close, so each right-click builds a fresh menu that shows the actions'
            // current enabled states.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(edit->mapToGlobal(at));
        });
    }

    // Wired last, once every widget the handlers use exists.
    wire(Button2, this, &TForm1::Button2Click);
    wire(Button1, this, &TForm1::Button1Click);
    wire(Button3, this, &TForm1::Button3Click);
}

TForm1::~TForm1() = default;

// A line edit or plain-text edit gets its standard menu; any other widget gets an empty one.
QMenu* TForm1::editMenu(QWidget* edit)
{
    QMenu* menu = nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        menu = line->createStandardContextMenu();
    else if (auto* text = qobject_cast<QPlainTextEdit*>(edit))
        menu = text->createStandardContextMenu();
    else
        menu = new QMenu(edit);
    // Then a separator and every action added to the window: export, undo and history.
    menu->addSeparator();
    menu->addActions(actions());
    return menu;
}

void TForm1::showEvent(QShowEvent* event)
{
    // FormShow runs only on the first show, guarded so that a failure to read the settings becomes
    // an error box while the window still appears.
    if (!shown_) {
        shown_ = true;
        ErrorBox::guard([this] { FormShow(); });
    }
    QWidget::showEvent(event);
}

void TForm1::FormShow()
{
    login_check();
}

void TForm1::login_check()
{
    LabeledEdit1->setText(readSettingsHost());
}

void TForm1::Button2Click()
{
    UniConnection& connection = DataModule2->UniConnection1;
    const BusyCursor busy;
    // Every press connects afresh: a session the server dropped cannot be told from a live one here.
    connection.Close();
    // serverAddressOf turns the field's text into the address; the user name and password are
    // fixed.
    connection.setServer(serverAddressOf(LabeledEdit1->text()));
    connection.setUsername(QStringLiteral("harbotex"));
    connection.setPassword(QStringLiteral("harbotex"));
    connection.Open();  // its error names the server tried
    // When Open throws, nothing below runs: wire's guard shows the error, and the status and the
    // buttons keep what they had.
    const bool connected = connection.Connected();
    // The status text, both job buttons and both undo actions all follow the connection's state.
    Panel1->setText(connected ? QStringLiteral("서버연결성공") : QStringLiteral("연결실패"));
    Button1->setEnabled(connected);
    Button3->setEnabled(connected);
    undoAction->setEnabled(connected);
    historyAction->setEnabled(connected);
}

// make builds the job on the pumped progress sink, and counts turns the job's summary into the
// labelled counts for the result box. result is filled inside the job, so a job that throws skips
// the box entirely.
template <typename Make, typename Counts>
void TForm1::runAndShow(const QString& title, const Make& make, const Counts& counts, bool canExport)
{
    JobResult result;
    runJob([&](ProgressSink& progress) {
        auto job = make(progress);
        // The shared stop request lets a close between units end the job early, and
        // summary().stopped reports it.
        job->setStopRequest(&stop_);
        job->setRoute(jobRouteFromEnvironment());
        job->run();
        result.stopped = job->summary().stopped;
        result.counts = counts(job->summary());
        result.journalFile = job->journalFile();
    });
    result.title = title;
    result.canExport = canExport;
    showResult(std::move(result));
}

void TForm1::Button1Click()
{
    // Only the check offers export, since it fills the grid; the registration leaves canExport at
    // its default.
    runAndShow(
        Button1->text(),
        [this](ProgressSink& progress) {
            return std::make_unique<DuplicateCheck>(*DataModule2, log_, grid_, progress, CheckBox1->isChecked());
        },
        [](const DuplicateCheck::Summary& summary) {
            return decltype(JobResult::counts){{QStringLiteral("중복 번호"), summary.groups},
                                               {QStringLiteral("가격 행"), summary.priceRows},
                                               {QStringLiteral("위치수정(새 번호)"), summary.repairs},
                                               {QStringLiteral("로그 항목"), summary.entries}};
        },
        true);
}

void TForm1::Button3Click()
{
    runAndShow(
        Button3->text(),
        [this](ProgressSink& progress) { return std::make_unique<PriceRegistration>(*DataModule2, log_, progress); },
        [](const PriceRegistration::Summary& summary) {
            return decltype(JobResult::counts){{QStringLiteral("거래선"), summary.customers},
                                               {QStringLiteral("살펴본 품목코드"), summary.codes},
                                               {QStringLiteral("등록한 단가"), summary.registered},
                                               {QStringLiteral("로그 항목"), summary.entries}};
        });
}

void TForm1::showResult(JobResult result)
{
    // A window closed during the job goes without a box.
    if (closeAfterJob_)
        return;
    // The log file name is read once the job has ended, so it is the file that was current at its
    // end.
    result.logFile = log_.currentFileName();
    auto* box = new ResultBox(std::move(result), this);
    // Export and undo from the box run guarded, like the buttons; undo gets the journal this job
    // wrote.
    box->onExport = [this] { ErrorBox::guard([this] { excel_function(); }); };
    box->onUndo = [this](const QString& journal) { ErrorBox::guard([this, journal] { undo_run_of(journal); }); };
    // With the test hook the box is never shown: the hook sees it, and it is deleted when the hook
    // returns.
    if (resultBoxHook) {
        const std::unique_ptr<ResultBox> owned(box);
        resultBoxHook(*box);
        return;
    }
    // Modal to this window and not waiting for it: the handler ends, and Return closes the box
    // before anything else in the window can take it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TForm1::runJob(const std::function<void(ProgressSink& progress)>& job)
{
    try {
        runJobLocked(job);
    } catch (const ConnectionLost&) {
        // The session is gone: the status says so and the jobs wait for "서버연결".
        showDisconnected();
        // Rethrown: the caller's guard still shows the message, and the status already reads as
        // disconnected.
        throw;
    }
}

void TForm1::showDisconnected()
{
    Panel1->setText(QStringLiteral("연결끊김"));
    Button1->setEnabled(false);
    Button3->setEnabled(false);
    undoAction->setEnabled(false);
    historyAction->setEnabled(false);
}

void TForm1::runJobLocked(const std::function<void(ProgressSink& progress)>& job)
{
    UniConnection& connection = DataModule2->UniConnection1;
    // Each job starts with a cleared stop request and no close pending.
    stop_.clear();
    closeAfterJob_ = false;
    // busy_ is set first: the undo entry points and the export action check it.
    setJobsLocked(true);
    jobRunning_ = true;
    // Locals are destroyed in reverse order: the end guard runs first, then ButtonsLocked restores
    // buttons and focus, the cursor returns, and last the input block lifts.
    const InputBlock block(this);
    const BusyCursor busy;
    const ButtonsLocked buttons(*this, {Button2, Button1, Button3});
    pump_.restart();
    PumpedProgress progress(*Gauge1, pump_);
    // A step of the gauge can be far apart on a large site; every statement is a round trip.
    const int pumpHook = connection.addTraceHook([this](const auto&...) { pump_.serve(); }, TraceReads::Nothing);
    // The guard runs on a normal end and on an exception alike, so the trace hook is always
    // removed and the lock always cleared.
    const auto end = qScopeGuard([this, &connection, pumpHook] {
        connection.removeTraceHook(pumpHook);
        // A close the job ended before it could ask about is asked now, with the job done.
        if (stop_.questionPending())
            stop_.stopRequested();
        jobRunning_ = false;
        setJobsLocked(false);
        // Queued, so the close arrives after this call has unwound with jobRunning_ false, and
        // closeEvent then lets it through.
        if (closeAfterJob_)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    // An exception from the job passes out through runJob after the guards have undone the lock.
    job(progress);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (!jobRunning_) {
        QWidget::closeEvent(event);
        return;
    }
    // The job works on the data module; the window stays until the job has ended. The question waits
    // for the job to be between units: asked inside one, it would hold the unit's lock on ledora for
    // as long as the operator takes to answer.
    event->ignore();
    // One question at a time: none while one is shown, after a yes, or while one waits for the
    // job's next unit boundary.
    if (asking_ || closeAfterJob_ || stop_.questionPending())
        return;
    // The stop request calls this between units; it returns the operator's answer, and a yes also
    // sets closeAfterJob_, which the end of runJobLocked turns into a queued close.
    stop_.askBetweenUnits([this] {
        asking_ = true;
        // asking_ is cleared even if the box throws.
        const auto asked = qScopeGuard([this] { asking_ = false; });
        closeAfterJob_ = askToStop();
        return closeAfterJob_;
    });
}

bool TForm1::askToStop()
{
    const QString text = QStringLiteral("작업이 진행 중입니다. 지금 처리 중인 단위(중복 그룹 또는 거래선)를 마친 뒤 "
                                        "작업을 멈추고 창을 닫을까요?");
    if (questionHook)
        return questionHook(text);
    return boxes_.ask(text);
}

namespace {

// Maps a journal's job key to the title of its button; an unknown key is shown as it is.
QString jobTitle(const QString& job)
{
    if (job == QLatin1String("check"))
        return QStringLiteral("거래선 단가 자동 점검");
    if (job == QLatin1String("register"))
        return QStringLiteral("사용자 단가삭제처리내역 -> 자동등록");
    if (job == QLatin1String("undo"))
        return QStringLiteral("되돌리기");
    return job;
}

// The rows an undo gives back and leaves; the verbs say whether it will or did.
QString undoCounts(const UndoRun::Summary& s, bool done)
{
    // Example: restored 3, deleted 1 and nothing else gives two lines; the lines for reinserted
    // and left rows appear only when their count is above zero.
    QString text = (done ? QStringLiteral("복원한 행: %1건\n삭제한 행: %2건") : QStringLiteral("복원할 행: %1건\n삭제할 행: %2건"))
                       .arg(s.restored)
                       .arg(s.deleted);
    if (s.reinserted > 0)
        text += (done ? QStringLiteral("\n다시 넣은 행: %1건") : QStringLiteral("\n다시 넣을 행: %1건")).arg(s.reinserted);
    if (s.left() > 0)
        text += (done ? QStringLiteral("\n그대로 둔 행: %1건 (일일 로그를 보십시오)")
                      : QStringLiteral("\n그대로 둘 행(실행 뒤 바뀌었거나, 기록이 손상되었거나, 커밋이 확인되지 않음): %1건"))
                    .arg(s.left());
    return text;
}

} // namespace

// With question false it only informs and returns true; the test hook sees both kinds.
bool TForm1::undoBox(const QString& text, bool question)
{
    if (undoBoxHook)
        return undoBoxHook(text, question);
    // A question returns the operator's answer from boxes_.
    if (question)
        return boxes_.ask(text);
    boxes_.tell(text);
    return true;
}

void TForm1::undo_last_run()
{
    // While a job or the export runs the action does nothing: it is neither queued nor shown as an
    // error.
    if (busy_)
        return;
    // Only runs on the connected site are offered; a run taken back whole is not offered again, and a
    // run whose undo was stopped is offered to finish.
    UniConnection& connection = DataModule2->UniConnection1;
    const QString folder = ChangeJournal::folderOf(log_);
    const QString server = connection.serverShown();
    // The history of this journal folder, narrowed to the connected server and the site's
    // identity.
    const JournalHistory history(folder, server, connection.siteIdentity());
    const JournalFile* target = history.lastUndoable();
    if (!target) {
        undoBox(QStringLiteral("서버 %1에서 되돌릴 작업이 없습니다.\n(작업 기록 폴더: %2)").arg(server, folder), false);
        return;
    }
    // A run that already has units undone is a stopped undo, and the question says it will be
    // finished.
    undoJournal(target->path, !history.undoneUnits(target->fileName()).empty(), QStringLiteral("마지막 작업을 되돌립니다."));
}

void TForm1::undo_from_history()
{
    if (busy_)
        return;
    UniConnection& connection = DataModule2->UniConnection1;
    const QString folder = ChangeJournal::folderOf(log_);
    // The server name as messages show it; sameSite matches each journal's header on it together
    // with the site identity.
    const QString server = serverForMessages(connection.Server());
    const QString site = connection.siteIdentity();
    const RunList runs(folder);
    std::vector<RunRow> rows;
    // Walked in reverse order, so the rows are listed opposite to runs().
    for (auto it = runs.runs().rbegin(); it != runs.runs().rend(); ++it) {
        // Runs without a journal, or from another server or site, are left out.
        if (!it->journal || !JournalHistory::sameSite(it->journal->header, server, site))
            continue;
        const JournalHeader& header = it->journal->header;
        rows.push_back({it->number, header.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                        jobTitle(header.job), it->fileName(), it->units, it->rows, it->unitsUndone, it->undoable()});
    }
    if (rows.empty()) {
        undoBox(QStringLiteral("서버 %1의 작업 기록이 없습니다.\n(작업 기록 폴더: %2)").arg(server, folder), false);
        return;
    }
    RunListBox box(rows, server, this);
    if (runListHook)
        runListHook(box);
    else
        box.exec();
    // An empty choice ends here with nothing undone.
    if (box.chosen().isEmpty())
        return;
    const RunEntry* chosen = runs.byFileName(box.chosen());
    undoJournal(chosen->path, !runs.history().undoneUnits(box.chosen()).empty(), QStringLiteral("선택한 작업을 되돌립니다."));
}

void TForm1::undo_run_of(const QString& journalFile)
{
    if (busy_)
        return;
    // Listed from the journal's own folder, which the result box names, rather than from the
    // connected server's folder.
    const RunList runs(QFileInfo(journalFile).absolutePath());
    const RunEntry* run = runs.byFileName(QFileInfo(journalFile).fileName());
    // A journal not in the list, or a run with nothing left to undo, gets a message instead.
    if (!run || !run->undoable()) {
        undoBox(QStringLiteral("이 작업에서 되돌릴 것이 없습니다.\n(작업 기록: %1)").arg(QDir::toNativeSeparators(journalFile)), false);
        return;
    }
    undoJournal(run->path, run->unitsUndone > 0, QStringLiteral("이 작업을 되돌립니다."));
}

void TForm1::undoJournal(const QString& journal, bool finishing, const QString& intro)
{
    const QString server = serverForMessages(DataModule2->UniConnection1.Server());
    // Runs an UndoRun as a job; apply false only counts what it would do. Returns the summary and
    // the journal's header.
    const auto undo = [&](bool apply) {
        UndoRun::Summary summary;
        JournalHeader header;
        runJob([&](ProgressSink& progress) {
            UndoRun job(*DataModule2, log_, progress, journal, apply);
            job.setStopRequest(&stop_);
            job.run();
            summary = job.summary();
            header = job.journalHeader();
        });
        return std::pair{summary, header};
    };

    // A dry run first: the question names exactly what the undo will do.
    const auto [will, header] = undo(false);
    // A dry run stopped by a close request ends here without any box.
    if (will.stopped)
        return;
    const QString text = (finishing ? QStringLiteral("멈춘 되돌리기를 마저 끝냅니다.") : intro)
        + QStringLiteral("\n\n서버: %1\n작업 기록: %2\n(%3, %4 시작)\n\n")
              .arg(server, QFileInfo(journal).fileName(), jobTitle(header.job),
                   header.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        + undoCounts(will, false);
    // Example: restored 0, deleted 0 and reinserted 0 only tells; rows left alone do not count
    // toward this.
    if (will.restored + will.deleted + will.reinserted == 0) {
        undoBox(text + QStringLiteral("\n\n되돌릴 행이 없습니다."), false);
        return;
    }
    if (!undoBox(text + QStringLiteral("\n\n되돌리시겠습니까?"), true))
        return;
    // The final box shows the applied run's own counts, not the dry run's.
    const UndoRun::Summary done = undo(true).first;
    undoBox((done.stopped ? QStringLiteral("요청대로 되돌리기를 멈췄습니다. 끝난 단위는 저장되었습니다.\n\n")
                          : QStringLiteral("되돌리기를 마쳤습니다.\n\n"))
                + undoCounts(done, true) + QStringLiteral("\n\n로그 파일: ") + QDir::toNativeSeparators(log_.currentFileName()),
            false);
}

void TForm1::sdg_excel_upload_ini()
{
    grid_.reset();
}

void TForm1::excel_function()
{
    // The export lets window messages through: the grid must not change under it, so neither job
    // can start until it ends.
    setJobsLocked(true);
    const auto unlock = qScopeGuard([this] { setJobsLocked(false); });
    // Only the two job buttons are locked; Button2 keeps its state.
    const ButtonsLocked buttons(*this, {Button1, Button3});

    // dialogs lives on the stack and delivery and hooks point at it, so everything using them must
    // end before this returns.
    ExportDialogs dialogs(boxes_, messageBoxHook);
    SpreadsheetDelivery delivery;
    delivery.open = [](const QString& path) { return openWithDesktop(path); };
    delivery.dialogs = &dialogs;
    ExcelExportHooks hooks;
    // Sets at most one override cursor, and clearing pops every override cursor there is,
    // including any pushed elsewhere.
    hooks.setCursorBusy = [](bool busy) {
        if (busy && !QApplication::overrideCursor())
            QApplication::setOverrideCursor(Qt::WaitCursor);
        while (!busy && QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    };
    hooks.processEvents = [] { QCoreApplication::processEvents(); };
    hooks.dialogs = &dialogs;
    hooks.progress = Gauge1;
    // A test factory replaces the automation objects; otherwise createAutomationObject gets the
    // class name with delivery captured by value.
    hooks.createAutomation = automationFactory ? automationFactory : [delivery](const QString& className) {
        return createAutomationObject(className, delivery);
    };
    excelExport(grid_, hooks);
}

void TForm1::setJobsLocked(bool locked)
{
    busy_ = locked;
    updateExportAction();
}

// Called on every grid change and on every lock change, so the action follows both; export is off
// while busy_ is set or cell (0, 0) is empty.
void TForm1::updateExportAction()
{
    // Before the first check the grid holds no titles: nothing to export.
    exportAction->setEnabled(!busy_ && !grid_.Cells(0, 0).isEmpty());
}

} // namespace ledora
