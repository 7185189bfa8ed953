#include "ui/main_window.h"

#include "core/error.h"
#include "data/data_module.h"
#include "data/record_number.h"
#include "jobs/duplicate_check.h"
#include "jobs/price_registration.h"
#include "jobs/undo_run.h"
#include "report/change_journal.h"
#include "report/excel_export.h"
#include "ui/error_box.h"
#include "ui/gauge.h"
#include "ui/settings_file.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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
    for (const QString& wanted : {QStringLiteral("GulimChe"), QStringLiteral("굴림체")}) {
        if (families.contains(wanted, Qt::CaseInsensitive)) {
            family = wanted;
            break;
        }
    }
    QFont font(family);
    font.setPixelSize(12);
    font.setBold(true);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

template <typename Handler>
void wire(QPushButton* button, TForm1* form, Handler handler)
{
    QObject::connect(button, &QPushButton::clicked, form,
                     [form, handler] { ErrorBox::guard([form, handler] { (form->*handler)(); }); });
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("ledora_autosave 1.4"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint);
    setFixedSize(305, 301);
    move(0, 0);
    setFont(windowFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    Button2 = new QPushButton(QStringLiteral("서버연결"), this);
    Button2->setGeometry(8, 13, 113, 68);

    Button1 = new QPushButton(QStringLiteral("거래선 단가 자동 점검"), this);
    Button1->setGeometry(8, 129, 289, 40);
    Button1->setEnabled(false);

    LabeledEdit1 = new QLineEdit(kDesignServer, this);
    LabeledEdit1->setGeometry(136, 61, 161, 20);
    LabeledEdit1Label = new QLabel(QStringLiteral("서버위치"), this);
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

    sdg_excel = new QTableView(this);
    sdg_excel->setGeometry(24, 450, 153, 89);
    sdg_excel->setModel(&grid_);
    sdg_excel->setVisible(false);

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

    Gauge1->setFocusPolicy(Qt::NoFocus);
    Panel1->setFocusPolicy(Qt::NoFocus);
    setTabOrder(Button2, Button1);
    setTabOrder(Button1, LabeledEdit1);
    setTabOrder(LabeledEdit1, sdg_excel);
    setTabOrder(sdg_excel, CheckBox1);
    setTabOrder(CheckBox1, Memo1);
    setTabOrder(Memo1, Button3);

    // The export has no button of its own: a context menu on the window and Ctrl+E.
    exportAction = new QAction(QStringLiteral("결과 엑셀 내보내기"), this);
    exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    exportAction->setShortcutContext(Qt::WindowShortcut);
    addAction(exportAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(exportAction, &QAction::triggered, this, [this] { ErrorBox::guard([this] { excel_function(); }); });
    connect(&grid_, &QAbstractItemModel::rowsInserted, this, &TForm1::updateExportAction);
    connect(&grid_, &QAbstractItemModel::modelReset, this, &TForm1::updateExportAction);
    connect(&grid_, &QAbstractItemModel::dataChanged, this, &TForm1::updateExportAction);
    updateExportAction();

    // Taking back the last run: in the same menu, once connected.
    undoAction = new QAction(QStringLiteral("마지막 작업 되돌리기"), this);
    undoAction->setEnabled(false);
    addAction(undoAction);
    connect(undoAction, &QAction::triggered, this, [this] { ErrorBox::guard([this] { undo_last_run(); }); });

    wire(Button2, this, &TForm1::Button2Click);
    wire(Button1, this, &TForm1::Button1Click);
    wire(Button3, this, &TForm1::Button3Click);
}

TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent* event)
{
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
    connection.setServer(LabeledEdit1->text() + QStringLiteral(":1521:orcl"));
    connection.setUsername(QStringLiteral("harbotex"));
    connection.setPassword(QStringLiteral("harbotex"));
    connection.Open();
    const bool connected = connection.Connected();
    Panel1->setText(connected ? QStringLiteral("서버연결성공") : QStringLiteral("연결실패"));
    Button1->setEnabled(connected);
    Button3->setEnabled(connected);
    undoAction->setEnabled(connected);
}

void TForm1::Button1Click()
{
    setJobsLocked(true);
    const auto unlock = qScopeGuard([this] { setJobsLocked(false); });
    DuplicateCheck job(*DataModule2, log_, grid_, *Gauge1, CheckBox1->isChecked());
    job.run();
}

void TForm1::Button3Click()
{
    setJobsLocked(true);
    const auto unlock = qScopeGuard([this] { setJobsLocked(false); });
    PriceRegistration job(*DataModule2, log_, *Gauge1);
    job.run();
}

namespace {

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
    QString text = (done ? QStringLiteral("복원한 행: %1건\n삭제한 행: %2건") : QStringLiteral("복원할 행: %1건\n삭제할 행: %2건"))
                       .arg(s.restored)
                       .arg(s.deleted);
    if (s.reinserted > 0)
        text += (done ? QStringLiteral("\n다시 넣은 행: %1건") : QStringLiteral("\n다시 넣을 행: %1건")).arg(s.reinserted);
    if (s.left() > 0)
        text += (done ? QStringLiteral("\n그대로 둔 행: %1건 (일일 로그를 보십시오)")
                      : QStringLiteral("\n그대로 둘 행(실행 뒤 바뀌었거나 기록이 손상됨): %1건"))
                    .arg(s.left());
    return text;
}

} // namespace

void TForm1::undo_last_run()
{
    if (busy_)
        return;
    const QString folder = ChangeJournal::folderOf(log_);
    const QString journal = newestJournal(folder);
    if (journal.isEmpty())
        throw Error(QStringLiteral("작업 폴더 %1에 되돌릴 작업 기록(.journal)이 없습니다").arg(folder));
    setJobsLocked(true);
    const auto unlock = qScopeGuard([this] { setJobsLocked(false); });
    const auto box = [this](const QString& text, bool question) {
        if (undoBoxHook)
            return undoBoxHook(text, question);
        if (!question)
            return QMessageBox::information(this, ErrorBox::caption(), text) == QMessageBox::Ok;
        return QMessageBox::question(this, ErrorBox::caption(), text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };

    // A dry run first: the question names exactly what the undo will do.
    UndoRun preview(*DataModule2, log_, *Gauge1, journal, false);
    preview.run();
    const UndoRun::Summary& will = preview.summary();
    const QString text = QStringLiteral("마지막 작업을 되돌립니다.\n\n작업 기록: %1\n(%2, %3 시작)\n\n")
                             .arg(QFileInfo(journal).fileName(), jobTitle(preview.journalHeader().job),
                                  preview.journalHeader().started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        + undoCounts(will, false);
    if (will.restored + will.deleted + will.reinserted == 0) {
        box(text + QStringLiteral("\n\n되돌릴 행이 없습니다."), false);
        return;
    }
    if (!box(text + QStringLiteral("\n\n되돌리시겠습니까?"), true))
        return;

    UndoRun job(*DataModule2, log_, *Gauge1, journal, true);
    job.run();
    box(QStringLiteral("되돌리기를 마쳤습니다.\n\n") + undoCounts(job.summary(), true), false);
}

void TForm1::event_log_save()
{
    log_.save(event_data);
}

void TForm1::sdg_excel_upload_ini()
{
    grid_.reset();
}

void TForm1::LEDORA_sequence()
{
    ledora::LEDORA_sequence(*DataModule2);
}

void TForm1::excel_function()
{
    // The export lets window messages through: the grid must not change under it, so neither job
    // can start until it ends.
    const bool check = Button1->isEnabled();
    const bool registration = Button3->isEnabled();
    Button1->setEnabled(false);
    Button3->setEnabled(false);
    setJobsLocked(true);
    const auto restore = qScopeGuard([&] {
        Button1->setEnabled(check);
        Button3->setEnabled(registration);
        setJobsLocked(false);
    });

    SpreadsheetDelivery delivery;
    delivery.open = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    delivery.notify = [this](const QString& message) {
        QMessageBox::information(this, ErrorBox::caption(), message);
    };
    ExcelExportHooks hooks;
    hooks.setCursorBusy = [](bool busy) {
        if (busy && !QApplication::overrideCursor())
            QApplication::setOverrideCursor(Qt::WaitCursor);
        while (!busy && QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    };
    hooks.processEvents = [] { QCoreApplication::processEvents(); };
    hooks.messageBox = [this](const QString& text, const QString& caption) {
        if (messageBoxHook) {
            messageBoxHook(text, caption);
            return;
        }
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, this);
        box.exec();
    };
    hooks.progress = Gauge1;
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

void TForm1::updateExportAction()
{
    // Before the first check the grid holds no titles: nothing to export.
    exportAction->setEnabled(!busy_ && !grid_.Cells(0, 0).isEmpty());
}

} // namespace ledora
