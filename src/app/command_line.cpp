#include "app/command_line.h"

#include "app/console_progress.h"
#include "core/error.h"
#include "core/stop_request.h"
#include "core/work_root.h"
#include "data/data_module.h"
#include "data/provider.h"
#include "demo/demo_site.h"
#include "jobs/duplicate_check.h"
#include "jobs/price_registration.h"
#include "jobs/undo_run.h"
#include "report/event_log.h"
#include "export/excel_export.h"
#include "report/result_grid.h"
#include "report/statement_trace.h"
#include "core/settings_file.h"

#include "build_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <csignal>
#include <optional>
#include <vector>

namespace ledora {

namespace {

constexpr int kDone = 0;
constexpr int kStopped = 1;
constexpr int kUsage = 2;
constexpr qsizetype kOptionColumn = 24;
constexpr qsizetype kLineWidth = 100;

// Raised for what the operator typed wrong; exits with the usage status.
struct UsageError {
    QString message;
};

void printErr(const QString& text)
{
    QTextStream(stderr) << text << Qt::endl;
}

void printOut(const QString& text)
{
    QTextStream(stdout) << text << Qt::endl;
}

QStringList argumentList(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

const QCommandLineOption kServer(
    QStringLiteral("server"),
    QStringLiteral("Database host as the operator types it in the server field (sqlite:NAME and "
                   "odbc:CONNECTION-STRING reach other databases). Default: field 1 of the settings file."),
    QStringLiteral("HOST"));
const QCommandLineOption kWorkRoot(
    QStringLiteral("work-root"),
    QStringLiteral("Folder standing for C:\\work: settings file 0-master/setting.inf and the daily logs. "
                   "Default: $LEDORA_WORK_ROOT, else ~/work."),
    QStringLiteral("DIR"));
const QCommandLineOption kTrace(
    QStringLiteral("trace"),
    QStringLiteral("Write every statement sent to the server into FILE, with the time it was sent and how "
                   "long it took."),
    QStringLiteral("FILE"));
const QCommandLineOption kReportOnly(
    QStringLiteral("report-only"),
    QStringLiteral("Log and list the duplicates without repairing them: nothing is written to the database."));
const QCommandLineOption kExport(QStringLiteral("export"),
                                 QStringLiteral("After the check, write the result grid to this .xlsx file."),
                                 QStringLiteral("FILE.xlsx"));
const QCommandLineOption kUndoReportOnly(QStringLiteral("report-only"),
                                         QStringLiteral("List what the undo would do: nothing is written to the "
                                                        "database, the log or a journal."));
const QCommandLineOption kCustomers(
    QStringLiteral("customers"),
    QStringLiteral("Number of customers, at least %1. Default: %2.")
        .arg(demoSiteMinimumCustomers())
        .arg(DemoSiteOptions().customers),
    QStringLiteral("N"));
const QCommandLineOption kDeliveries(
    QStringLiteral("deliveries"),
    QStringLiteral("Number of delivery records over all customers, at least %1. Default: %2.")
        .arg(demoSiteMinimumDeliveries())
        .arg(DemoSiteOptions().deliveries),
    QStringLiteral("N"));
const QCommandLineOption kSeed(QStringLiteral("seed"),
                               QStringLiteral("Random seed; the same options give the same site. Default: %1.")
                                   .arg(DemoSiteOptions().seed),
                               QStringLiteral("N"));

struct Command {
    QString name;
    QString summary;
    QString argument;  // the one positional argument, or none
    QString argumentHelp;
    QList<QCommandLineOption> options;
    int (*run)(const QCommandLineParser& parser);
};

const std::vector<Command>& commands();

QString synopsis(const Command& command)
{
    QString text = QStringLiteral("ledora_autosave ") + command.name;
    if (!command.argument.isEmpty())
        text += QLatin1Char(' ') + command.argument;
    for (const QCommandLineOption& option : command.options) {
        text += QStringLiteral(" [--") + option.names().first();
        if (!option.valueName().isEmpty())
            text += QLatin1Char(' ') + option.valueName();
        text += QLatin1Char(']');
    }
    return text;
}

// Words after head, wrapped at the line width; the lines after the first start at column indent.
QString wrapped(QString head, const QString& text, qsizetype indent)
{
    bool lineEmpty = true;
    if (head.size() < indent || head.isEmpty())
        head += QString(indent - head.size(), QLatin1Char(' '));
    else
        head += QLatin1Char(' ');
    qsizetype column = head.size();
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!lineEmpty && column + 1 + word.size() > kLineWidth) {
            head += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            head += QLatin1Char(' ');
            ++column;
        }
        head += word;
        column += word.size();
        lineEmpty = false;
    }
    return head;
}

// "  --name VALUE          description"
QString helpLine(const QString& name, const QString& description, qsizetype column = kOptionColumn)
{
    return wrapped(QStringLiteral("  ") + name, description, column);
}

QString commandHelp(const Command& command)
{
    QStringList lines{wrapped(command.name + QLatin1Char(':'), command.summary, 2),
                      QStringLiteral("  ") + synopsis(command)};
    if (!command.argument.isEmpty())
        lines << helpLine(command.argument, command.argumentHelp);
    for (const QCommandLineOption& option : command.options) {
        QString name = QStringLiteral("--") + option.names().first();
        if (!option.valueName().isEmpty())
            name += QLatin1Char(' ') + option.valueName();
        lines << helpLine(name, option.description());
    }
    return lines.join(QLatin1Char('\n'));
}

QString usage()
{
    constexpr qsizetype column = 35;
    QStringList lines{QStringLiteral("Usage:"),
                      helpLine(QStringLiteral("ledora_autosave"), QStringLiteral("opens the window"), column)};
    for (const Command& command : commands())
        lines << QStringLiteral("  ") + synopsis(command);
    lines << helpLine(QStringLiteral("ledora_autosave COMMAND --help"), QStringLiteral("the options of one command"), column)
          << helpLine(QStringLiteral("ledora_autosave --help"), QStringLiteral("every command and option"), column)
          << helpLine(QStringLiteral("ledora_autosave --version"), QStringLiteral("the program's version"), column);
    return lines.join(QLatin1Char('\n'));
}

QString fullHelp()
{
    QStringList parts{QStringLiteral("ledora_autosave " LEDORA_VERSION
                                     " keeps the price table ledora of the site database: a duplicate check and\n"
                                     "a registration of deleted prices, run from the window or from here."),
                      usage()};
    for (const Command& command : commands())
        parts << commandHelp(command);
    parts << QStringLiteral("Exit status: 0 done, 1 the job stopped on an error (its message on stderr) or an undo left "
                            "rows as they were, 2 a usage error.");
    return parts.join(QStringLiteral("\n\n"));
}

// Parses the arguments after the subcommand; the program name stays first, as the parser wants.
void parse(QCommandLineParser& parser, const QStringList& args, int positionals)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(args))
        throw UsageError{parser.errorText()};
    if (parser.positionalArguments().size() != positionals)
        throw UsageError{positionals == 0
                             ? QStringLiteral("unexpected argument: ") + parser.positionalArguments().value(0)
                             : QStringLiteral("expected exactly one file name")};
}

int positiveNumber(const QCommandLineParser& parser, const QCommandLineOption& option, int fallback)
{
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < 0)
        throw UsageError{QStringLiteral("--") + option.names().first() + QStringLiteral(" needs a whole number >= 0, not ")
                         + parser.value(option)};
    return value;
}

// Connects the data module as the connect button does, with the host from the option or the
// settings file; with --trace every statement goes to the trace file as well.
class Session {
public:
    explicit Session(const QCommandLineParser& parser)
    {
        if (parser.isSet(kWorkRoot))
            setWorkRootOverride(parser.value(kWorkRoot));
        if (parser.isSet(kTrace)) {
            trace_.emplace(parser.value(kTrace));
            data.UniConnection1.setTimedTraceHook(
                [this](const QString& statement, const QString& queryName, const QDateTime& sent,
                       std::chrono::nanoseconds took, bool failed) { trace_->write(statement, queryName, sent, took, failed); });
        }
        const QString host = parser.isSet(kServer) ? parser.value(kServer) : readSettingsHost();
        data.UniConnection1.setTraceHook([this](const QString&, TraceKind) { ++statements; });
        // A run that changes nothing opens the site read-only: a read-only site is fine for it.
        data.UniConnection1.setReadOnly(parser.optionNames().contains(QStringLiteral("report-only")));
        data.UniConnection1.setServer(serverAddressOf(host));
        data.UniConnection1.setUsername(QStringLiteral("harbotex"));
        data.UniConnection1.setPassword(QStringLiteral("harbotex"));
        data.UniConnection1.Open();
        DataModule2 = &data;
    }
    ~Session() { DataModule2 = nullptr; }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Throws ledora::Error when the trace file could not be written whole.
    void finishTrace()
    {
        if (trace_)
            trace_->finish();
    }

private:
    std::optional<StatementTrace> trace_;  // before the data module, which it outlives

public:
    TDataModule2 data;
    EventLog log;
    long long statements = 0;
};

// Ctrl+C asks the running job to stop after its current unit of work, so nothing is left half
// written; a second Ctrl+C ends the program at once.
StopRequest* interruptTarget = nullptr;

extern "C" void onInterrupt(int)
{
    if (interruptTarget)
        interruptTarget->requestStop();
    std::signal(SIGINT, SIG_DFL);
}

class InterruptStops {
public:
    explicit InterruptStops(StopRequest& stop)
    {
        interruptTarget = &stop;
        previous_ = std::signal(SIGINT, onInterrupt);
    }
    ~InterruptStops()
    {
        std::signal(SIGINT, previous_ == SIG_ERR ? SIG_DFL : previous_);
        interruptTarget = nullptr;
    }
    InterruptStops(const InterruptStops&) = delete;
    InterruptStops& operator=(const InterruptStops&) = delete;

private:
    void (*previous_)(int) = SIG_DFL;
};

QString seconds(const QElapsedTimer& timer)
{
    return QString::number(timer.elapsed() / 1000.0, 'f', 2) + QStringLiteral(" s");
}

// Runs a job and prints its summary whether it ends or stops; the error then goes to stderr.
// A trace that could not be written is an error too, after the job's own.
template <typename Job, typename Report>
int runJob(const QString& name, Session& session, Job& job, ConsoleProgress& progress,
           const Report& report)
{
    QElapsedTimer timer;
    timer.start();
    std::optional<Error> failure;
    StopRequest stop;
    job.setStopRequest(&stop);
    try {
        const InterruptStops interrupt(stop);
        job.run();
    } catch (const std::exception& error) {
        // Whatever stopped the job, its summary is printed before the message, as for our own errors.
        failure = Error(messageOf(error));
    }
    progress.finish();
    if (!failure && job.summary().stopped)
        failure = Error(QStringLiteral("요청대로 작업을 멈췄습니다. 끝난 단위는 저장되었고, 다음 실행이 나머지를 처리합니다"));
    printOut(name + (failure ? QStringLiteral(": stopped after ") : QStringLiteral(": done in "))
             + seconds(timer));
    report(job.summary());
    const QString rate = rateText(session.statements, std::chrono::nanoseconds(timer.nsecsElapsed()));
    printOut(QStringLiteral("  statements run:   ") + QString::number(session.statements)
             + (rate.isEmpty() ? QString() : QStringLiteral(" (") + rate + QLatin1Char(')')));
    printOut(QStringLiteral("  log file:         ") + session.log.currentFileName());
    try {
        session.finishTrace();
    } catch (const std::exception& error) {
        if (!failure)
            throw;
        printErr(withFullStop(messageOf(error)));
    }
    if (failure)
        throw *failure;
    return kDone;
}

int runCheck(const QCommandLineParser& parser)
{
    Session session(parser);
    ResultGrid grid;
    if (!parser.isSet(kExport))
        grid.dropCells();
    ConsoleProgress progress(QStringLiteral("check"), stderr, ConsoleProgress::isTerminal(stderr));
    DuplicateCheck job(session.data, session.log, grid, progress, !parser.isSet(kReportOnly));
    runJob(QStringLiteral("check"), session, job, progress, [](const DuplicateCheck::Summary& s) {
        printOut(QStringLiteral("  duplicate groups: ") + QString::number(s.groups));
        printOut(QStringLiteral("  price rows:       ") + QString::number(s.priceRows));
        printOut(QStringLiteral("  repairs written:  ") + QString::number(s.repairs));
        printOut(QStringLiteral("  log entries:      ") + QString::number(s.entries));
    });
    if (parser.isSet(kExport)) {
        exportGridToFile(grid, parser.value(kExport));
        printOut(QStringLiteral("  exported to:      ") + parser.value(kExport));
    }
    return kDone;
}

int runRegister(const QCommandLineParser& parser)
{
    Session session(parser);
    ConsoleProgress progress(QStringLiteral("register"), stderr, ConsoleProgress::isTerminal(stderr));
    PriceRegistration job(session.data, session.log, progress);
    return runJob(QStringLiteral("register"), session, job, progress,
                  [](const PriceRegistration::Summary& s) {
                      printOut(QStringLiteral("  customers:        ") + QString::number(s.customers));
                      printOut(QStringLiteral("  item codes taken: ") + QString::number(s.codes));
                      printOut(QStringLiteral("  codes registered: ") + QString::number(s.registered));
                      printOut(QStringLiteral("  log entries:      ") + QString::number(s.entries));
                  });
}

// Takes back the run of a journal; a bare file name is also looked for in the work root. Exits with 1
// when rows were left as they are (changed since the run) or records could not be read.
int runUndo(const QCommandLineParser& parser)
{
    Session session(parser);
    QString journal = parser.positionalArguments().first();
    if (!QFileInfo::exists(journal) && QFileInfo(journal).isRelative())
        journal = QDir(workRoot()).filePath(journal);
    const bool apply = !parser.isSet(kUndoReportOnly);
    ConsoleProgress progress(QStringLiteral("undo"), stderr, ConsoleProgress::isTerminal(stderr));
    UndoRun job(session.data, session.log, progress, journal, apply);
    runJob(QStringLiteral("undo"), session, job, progress, [&](const UndoRun::Summary& s) {
        printOut(QStringLiteral("  journal:          ") + journal + QStringLiteral(" (")
                 + job.journalHeader().job + QStringLiteral(", ")
                 + job.journalHeader().started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(')'));
        const QString would = apply ? QString() : QStringLiteral(" (would be)");
        printOut(QStringLiteral("  records:          ") + QString::number(s.records));
        printOut(QStringLiteral("  rows restored:    ") + QString::number(s.restored) + would);
        printOut(QStringLiteral("  rows deleted:     ") + QString::number(s.deleted) + would);
        printOut(QStringLiteral("  rows re-inserted: ") + QString::number(s.reinserted) + would);
        printOut(QStringLiteral("  conflicts left:   ") + QString::number(s.conflicts));
        printOut(QStringLiteral("  unreadable lines: ") + QString::number(s.unreadable));
        if (s.unconfirmed > 0)
            printOut(QStringLiteral("  in doubt, left:   ") + QString::number(s.unconfirmed));
        if (s.rolledBack > 0)
            printOut(QStringLiteral("  never committed:  ") + QString::number(s.rolledBack));
        if (s.alreadyUndone > 0)
            printOut(QStringLiteral("  undone before:    ") + QString::number(s.alreadyUndone));
        printOut(QStringLiteral("  log entries:      ") + QString::number(s.entries));
        if (apply)
            printOut(QStringLiteral("  undo journal:     ")
                     + (job.journalFile().isEmpty() ? QStringLiteral("none (nothing changed)") : job.journalFile()));
        else
            for (const QString& line : job.listing())
                printOut(QStringLiteral("  ") + line);
    });
    if (job.summary().left() > 0) {
        printErr(QStringLiteral("되돌리지 못한 기록이 %1건 있습니다 (실행 뒤 바뀐 행 %2건, 읽을 수 없는 줄 %3건, "
                                "커밋이 확인되지 않은 단위의 기록 %4건). 일일 로그를 보십시오.")
                     .arg(job.summary().left())
                     .arg(job.summary().conflicts)
                     .arg(job.summary().unreadable)
                     .arg(job.summary().unconfirmed));
        return kStopped;
    }
    return kDone;
}

int runDemoSite(const QCommandLineParser& parser)
{
    DemoSiteOptions options;
    options.customers = positiveNumber(parser, kCustomers, options.customers);
    options.deliveries = positiveNumber(parser, kDeliveries, options.deliveries);
    options.seed = positiveNumber(parser, kSeed, options.seed);
    const QString file = parser.positionalArguments().first();
    QElapsedTimer timer;
    timer.start();
    createDemoSite(file, options);
    printOut(QStringLiteral("demo-site: ") + file + QStringLiteral(" (") + QString::number(options.customers)
             + QStringLiteral(" customers, ") + QString::number(options.deliveries)
             + QStringLiteral(" deliveries) in ") + seconds(timer));
    return kDone;
}

const std::vector<Command>& commands()
{
    static const std::vector<Command> list = {
        {QStringLiteral("check"),
         QStringLiteral("the duplicate price check and repair (거래선 단가 자동 점검), as the window's button does it."),
         QString(), QString(), {kServer, kWorkRoot, kReportOnly, kExport, kTrace}, runCheck},
        {QStringLiteral("register"),
         QStringLiteral("the registration of deleted delivery prices (사용자 단가삭제처리내역 -> 자동등록), as the "
                        "window's button does it."),
         QString(), QString(), {kServer, kWorkRoot, kTrace}, runRegister},
        {QStringLiteral("demo-site"),
         QStringLiteral("makes a demo site: a new SQLite database with customers, items, prices and deliveries."),
         QStringLiteral("FILE"), QStringLiteral("The SQLite file to create; an existing file is refused."),
         {kCustomers, kDeliveries, kSeed}, runDemoSite},
        {QStringLiteral("undo"),
         QStringLiteral("takes back the run of a journal (check, register or undo): newest change first, only rows "
                        "that still hold what the run left; rows changed since are left and reported."),
         QStringLiteral("JOURNAL"),
         QStringLiteral("The run's journal, yyyymmdd-hhmmss_JOB.journal beside the daily log; a bare file name is "
                        "looked for in the work root."),
         {kServer, kWorkRoot, kUndoReportOnly, kTrace}, runUndo},
    };
    return list;
}

bool isHelp(const QString& arg)
{
    return arg == QLatin1String("--help") || arg == QLatin1String("-h");
}

int dispatch(QStringList args)
{
    const QString first = args.value(1);
    if (isHelp(first)) {
        printOut(fullHelp());
        return kDone;
    }
    if (first == QLatin1String("--version")) {
        printOut(QStringLiteral("ledora_autosave " LEDORA_VERSION " (" LEDORA_BUILD_VERSION ")"));
        return kDone;
    }
    const auto found = std::find_if(commands().begin(), commands().end(),
                                    [&](const Command& command) { return command.name == first; });
    if (found == commands().end())
        throw UsageError{(first.startsWith(QLatin1Char('-')) ? QStringLiteral("unknown option: ")
                                                              : QStringLiteral("unknown command: "))
                         + first};
    args.removeAt(1);
    if (std::any_of(args.begin() + 1, args.end(), isHelp)) {
        printOut(commandHelp(*found));
        return kDone;
    }
    QCommandLineParser parser;
    parser.addOptions(found->options);
    parse(parser, args, found->argument.isEmpty() ? 0 : 1);
    return found->run(parser);
}

} // namespace

int runCommandLine(int argc, char** argv)
{
    // The SQL drivers are plugins, found through the application object.
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    try {
        return dispatch(argumentList(argc, argv));
    } catch (const UsageError& error) {
        printErr(error.message);
        printErr(usage());
        return kUsage;
    } catch (const std::exception& error) {
        // The same text the window's error box shows, for our errors and any other.
        printErr(withFullStop(messageOf(error)));
        return kStopped;
    }
}

} // namespace ledora
