/*
 * Runs the program's subcommands from the command line. dispatch picks a Command from the table in
 * commands() by the first argument, parses the remaining arguments with a QCommandLineParser built
 * from that command's options, and calls the command's run function. The check, register and undo
 * commands open a Session (a connected data module, an event log, a statement counter and an
 * optional trace) and pass a job to runJob. runJob lets stop signals ask the job to stop, times
 * it, and prints its summary through a Console that --quiet holds back unless the run did not
 * succeed. history and demo-site work without a Session, and runCommandLine turns UsageError and
 * every other exception into an exit status.
 */
#include "app/command_line.h"

#include "app/console_progress.h"
#include "app/demo_fill.h"
#include "core/connection_text.h"
#include "core/console_operator.h"
#include "core/error.h"
#include "core/exit_status.h"
#include "core/stop_request.h"
#include "core/work_root.h"
#include "data/data_module.h"
#include "data/provider.h"
#include "demo/demo_site.h"
#include "jobs/duplicate_check.h"
#include "jobs/job_route.h"
#include "jobs/price_registration.h"
#include "jobs/undo_run.h"
#include "journal/run_list.h"
#include "report/event_log.h"
#include "export/excel_export.h"
#include "report/result_grid.h"
#include "report/statement_trace.h"
#include "core/settings_file.h"

#include "build_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <csignal>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace ledora {

namespace {

// Help descriptions start at this column. A head of "  --name VALUE" shorter than 24 characters is
// padded out to it, and a longer head gets a single space instead (see wrapped).
constexpr qsizetype kOptionColumn = 24;
// wrapped breaks the line before a word that would carry it past this width. The first word of a
// line is placed anyway, so a longer word stays whole on its own line.
constexpr qsizetype kLineWidth = 100;

// Raised for what the operator typed wrong; exits with the usage status.
struct UsageError {
    // runCommandLine prints it on stderr, followed by usage(), and returns kExitUsage.
    QString message;
};

// The operator hears of errors and stops on stderr, whether or not the summary is held back.
Operator& dialogs()
{
    // A function-local static: one ConsoleOperator is built on first use and serves every error
    // and notice in this file, including those thrown out of a Session.
    static ConsoleOperator console;
    return console;
}

void printOut(const QString& text)
{
    // Qt::endl flushes, so each line reaches a pipe or a scheduler's log as soon as it is printed,
    // not when the program exits.
    QTextStream(stdout) << text << Qt::endl;
}

// What a command prints on stdout. With --quiet it is held back, and printed only when the command
// did not succeed: a scheduler then hears of a run only when it needs looking at.
class Console {
public:
    // quiet_ starts from --quiet, and release() turns it off for the rest of the command.
    explicit Console(bool quiet) : quiet_(quiet) {}

    void line(const QString& text)
    {
        // Held lines keep their order, so release() prints them as they would have appeared.
        if (quiet_)
            held_ << text;
        else
            printOut(text);
    }
    // The command did not succeed: what was held back and everything from now on is printed.
    void release()
    {
        // Once held_ is cleared and quiet_ is false, a second release() prints nothing, and later
        // lines go straight to stdout.
        for (const QString& text : std::as_const(held_))
            printOut(text);
        held_.clear();
        quiet_ = false;
    }
    bool quiet() const { return quiet_; }

private:
    bool quiet_;
    QStringList held_;
};

// The program name stays at index 0 because QCommandLineParser takes the first element as the
// program name, and dispatch looks for the command at index 1. Each argument is decoded with the
// local 8-bit codec.
QStringList argumentList(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// Session uses this option and falls back to readSettingsHost() when it is not given. It appears
// only in the option lists of check, register and undo.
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
// It has the same name as kUndoReportOnly, so Session's read-only test, which matches on the name
// "report-only", covers the check and the undo alike.
const QCommandLineOption kReportOnly(
    QStringLiteral("report-only"),
    QStringLiteral("Log and list the duplicates without repairing them: nothing is written to the database."));
const QCommandLineOption kSetBased(
    QStringLiteral("set-based"),
    QStringLiteral("Make the same changes with a few statements for many customers or groups at once (for a "
                   "server across a network). Default: $LEDORA_ROUTE, else one statement at a time."));
const QCommandLineOption kExport(QStringLiteral("export"),
                                 QStringLiteral("After the check, write the result grid to this .xlsx file."),
                                 QStringLiteral("FILE.xlsx"));
const QCommandLineOption kQuiet(QStringLiteral("quiet"),
                               QStringLiteral("Print nothing on standard output and no progress when the command "
                                              "succeeds; otherwise the summary is printed, and errors always go to "
                                              "standard error."));
// kServer, kHistoryServer and kDemoServer share the name "server". Each command's option list
// holds only one of them, so no parser ever sees two.
const QCommandLineOption kHistoryServer(
    QStringLiteral("server"),
    QStringLiteral("Only the runs on this server, as the operator typed it in the server field."),
    QStringLiteral("HOST"));
const QCommandLineOption kPruneDays(
    QStringLiteral("prune-days"),
    QStringLiteral("First remove the journals of runs that started more than N days ago (N at least 1): only "
                   "files that read as journals of this program, never anything else in the folder."),
    QStringLiteral("N"));
// Its name matches demo-site's argumentOr, which makes synopsis print "FILE|--server HOST" and
// lets parse accept demo-site with no FILE.
const QCommandLineOption kDemoServer(
    QStringLiteral("server"),
    QStringLiteral("Fill this site instead of a new SQLite file: a database with the site's schema "
                   "(sql/site-schema.*.sql) and empty tables ledora, vesk and total, reached as from the "
                   "server field."),
    QStringLiteral("HOST"));
const QCommandLineOption kUndoReportOnly(QStringLiteral("report-only"),
                                         QStringLiteral("List what the undo would do: nothing is written to the "
                                                        "database, the log or a journal."));
// The help text takes its default from DemoSiteOptions, the same struct runDemoSite starts from.
// wholeNumber itself enforces no minimum here beyond 0.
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

// One subcommand: its help texts, its options, and the function dispatch calls once parse has
// accepted the arguments.
struct Command {
    QString name;
    QString summary;
    QString argument;  // the one positional argument, or none
    QString argumentHelp;
    QString argumentOr;  // an option that stands instead of the argument, or none
    QList<QCommandLineOption> options;
    // Returns the process exit status, such as kExitDone, kExitStopped or kExitUndoLeft. Errors
    // are thrown rather than returned.
    int (*run)(const QCommandLineParser& parser);
};

// Declared ahead because usage() and fullHelp() need the table, while the table refers to run
// functions defined further down.
const std::vector<Command>& commands();

// For demo-site this builds "ledora_autosave demo-site FILE|--server HOST [--customers N]
// [--deliveries N] [--seed N] [--quiet]". The argumentOr option is placed right after the
// argument, and every other option is shown in brackets with its value name, if it has one.
QString synopsis(const Command& command)
{
    QString text = QStringLiteral("ledora_autosave ") + command.name;
    if (!command.argument.isEmpty())
        text += QLatin1Char(' ') + command.argument;
    for (const QCommandLineOption& option : command.options) {
        // names().first() serves as the option's name everywhere in this file. Each option here is
        // constructed with one name only.
        if (option.names().first() == command.argumentOr) {
            text += QStringLiteral("|--") + option.names().first() + QLatin1Char(' ') + option.valueName();
            break;
        }
    }
    for (const QCommandLineOption& option : command.options) {
        if (option.names().first() == command.argumentOr)
            continue;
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
    // A head at least as long as indent gets one space instead of padding. commandHelp relies on
    // this: "check:" with indent 2 is followed by a space, and its continuation lines start at
    // column 2.
    if (head.size() < indent || head.isEmpty())
        head += QString(indent - head.size(), QLatin1Char(' '));
    else
        head += QLatin1Char(' ');
    qsizetype column = head.size();
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The !lineEmpty test keeps a word wider than the whole line from causing an endless run
        // of line breaks.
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
    // The title line wraps the summary with continuation lines two columns in, so they sit under
    // the synopsis line that follows.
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
    // "  ledora_autosave [--work-root DIR]" is 35 characters long, so with this column it gets a
    // single space, and the three shorter heads are padded to 35.
    constexpr qsizetype column = 35;
    QStringList lines{QStringLiteral("Usage:"),
                      helpLine(QStringLiteral("ledora_autosave [--work-root DIR]"), QStringLiteral("opens the window"), column)};
    for (const Command& command : commands())
        lines << QStringLiteral("  ") + synopsis(command);
    lines << helpLine(QStringLiteral("ledora_autosave COMMAND --help"), QStringLiteral("the options of one command"), column)
          << helpLine(QStringLiteral("ledora_autosave --help"), QStringLiteral("every command and option"), column)
          << helpLine(QStringLiteral("ledora_autosave --version"), QStringLiteral("the program's version"), column);
    return lines.join(QLatin1Char('\n'));
}

// A titled list of "name  description" lines.
QString helpSection(const QString& title, const std::vector<std::pair<QString, QString>>& lines)
{
    QStringList text{title};
    for (const auto& [name, description] : lines)
        text << helpLine(name, description);
    return text.join(QLatin1Char('\n'));
}

QString fullHelp()
{
    // LEDORA_VERSION is pasted in as a string literal at compile time, next to the text around it.
    QStringList parts{QStringLiteral("ledora_autosave " LEDORA_VERSION
                                     " keeps the price table ledora of the site database: a duplicate check and\n"
                                     "a registration of deleted prices, run from the window or from here."),
                      usage()};
    for (const Command& command : commands())
        parts << commandHelp(command);
    // The help goes: description, usage, each command in table order, then files, environment and
    // exit statuses, with one blank line between sections.
    parts << helpSection(
        QStringLiteral("Files (in the work root):"),
        {{QStringLiteral("0-master/setting.inf"),
          QStringLiteral("Site settings: fields each ended by \"/\"; field 1 is the database server.")},
         {QStringLiteral("yyyymmdd_samecostdel.txt"),
          QStringLiteral("The day's log of every finding and change, in the Korean ANSI code page (windows-949).")},
         {QStringLiteral("yyyymmdd-hhmmss_JOB.journal"),
          QStringLiteral("The journal of a run that changed ledora (JOB: check, register, undo), UTF-8: what undo "
                         "takes back and history lists.")}});
    parts << helpSection(
        QStringLiteral("Environment:"),
        {{QStringLiteral("LEDORA_WORK_ROOT"), QStringLiteral("The work root (standing for C:\\work); default ~/work.")},
         {QStringLiteral("LEDORA_ORACLE_ODBC_DRIVER"),
          QStringLiteral("The Oracle ODBC driver's name where Qt's QOCI plugin is missing; default Oracle.")},
         {QStringLiteral("LEDORA_CONNECT_TIMEOUT_S"), QStringLiteral("How long connecting may take; default 15.")},
         {QStringLiteral("LEDORA_LOCK_WAIT_MS"),
          QStringLiteral("How long a unit of work waits for another program's lock on ledora; default 5000.")},
         {QStringLiteral("LEDORA_STATEMENT_TIMEOUT_S"),
          QStringLiteral("How long one statement may take once connected; default 300, 0 for no limit.")},
         {QStringLiteral("LEDORA_ROUTE"),
          QStringLiteral("How the jobs reach the database, in the window too: statement (the default) or "
                         "set-based.")}});
    parts << helpSection(
        QStringLiteral("Exit status:"),
        {{QStringLiteral("0"), QStringLiteral("done: the command ran to its end")},
         {QStringLiteral("1"), QStringLiteral("failed: an error stopped the command (its message on stderr); what "
                                              "committed before it stays")},
         {QStringLiteral("2"), QStringLiteral("usage error (or the window without a display)")},
         {QStringLiteral("3"), QStringLiteral("stopped on request (Ctrl+C, SIGTERM, SIGHUP, closing the window) "
                                              "after the unit of work it was in, with the summary")},
         {QStringLiteral("4"), QStringLiteral("an undo left rows as they were (changed since the run, or in "
                                              "doubt); the daily log names them")}});
    return parts.join(QStringLiteral("\n\n"));
}

// Parses the arguments after the subcommand; the program name stays first, as the parser wants.
void parse(QCommandLineParser& parser, const QStringList& args, const Command& command)
{
    // With ParseAsLongOptions, "-quiet" is read as --quiet rather than as the short options q, u,
    // i, e and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // parser.parse reports unknown options and missing option values through errorText, and it
    // does not exit the process the way process() would.
    if (!parser.parse(args))
        throw UsageError{parser.errorText()};
    // A command without an argument takes no positional arguments and a command with one takes at
    // most one. Zero is allowed only when argumentOr stands in for it (demo-site), and runDemoSite
    // then checks the either/or itself.
    const qsizetype given = parser.positionalArguments().size();
    if (command.argument.isEmpty() && given > 0)
        throw UsageError{QStringLiteral("unexpected argument: ") + parser.positionalArguments().value(0)};
    if (!command.argument.isEmpty() && given > 1)
        throw UsageError{QStringLiteral("unexpected argument: ") + parser.positionalArguments().value(1)};
    if (!command.argument.isEmpty() && given == 0 && command.argumentOr.isEmpty())
        throw UsageError{QStringLiteral("expected ") + command.argument};
}

// An unset option gives fallback. A set one must parse as an int of at least minimum: "--customers
// abc", an out-of-range number, or "--prune-days 0" (minimum 1) throws a UsageError that names the
// option, the minimum and the text given.
int wholeNumber(const QCommandLineParser& parser, const QCommandLineOption& option, int fallback, int minimum = 0)
{
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < minimum)
        throw UsageError{QStringLiteral("--%1 needs a whole number >= %2, not %3")
                             .arg(option.names().first())
                             .arg(minimum)
                             .arg(parser.value(option))};
    return value;
}

// Connects the data module as the connect button does, with the host from the option or the
// settings file; with --trace every statement goes to the trace file as well.
class Session {
public:
    // The work root is set first because readSettingsHost reads the settings file inside it. Both
    // trace hooks are in place before Open, so statements sent while connecting are traced and
    // counted as well.
    explicit Session(const QCommandLineParser& parser)
    {
        if (parser.isSet(kWorkRoot))
            setWorkRootOverride(parser.value(kWorkRoot));
        if (parser.isSet(kTrace)) {
            // The trace hook captures this and calls trace_, which is why trace_ must outlive data
            // (see the declaration order below).
            trace_.emplace(parser.value(kTrace));
            data.UniConnection1.setTimedTraceHook(
                [this](const QString& statement, const QString& queryName, const QDateTime& sent,
                       std::chrono::nanoseconds took, bool failed) { trace_->write(statement, queryName, sent, took, failed); });
        }
        const QString host = parser.isSet(kServer) ? parser.value(kServer) : readSettingsHost();
        data.UniConnection1.setTraceHook([this](const QString&, TraceKind) { ++statements; }, TraceReads::Nothing);
        // A run that changes nothing opens the site read-only: a read-only site is fine for it.
        data.UniConnection1.setReadOnly(parser.optionNames().contains(QStringLiteral("report-only")));
        // serverAddressOf turns the host as typed in the server field into the connection's
        // address. sqlite: and odbc: forms reach other databases (see kServer).
        data.UniConnection1.setServer(serverAddressOf(host));
        data.UniConnection1.setUsername(QStringLiteral("harbotex"));
        data.UniConnection1.setPassword(QStringLiteral("harbotex"));
        // If Open throws, the constructor does not finish: the destructor never runs and
        // DataModule2 is left as it was.
        data.UniConnection1.Open();
        // DataModule2 is set only after a successful Open and cleared in the destructor, so it
        // points at this module only while the session lives.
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
    // Members are destroyed in reverse order of declaration, so trace_, declared before data, is
    // still alive while data's hooks can call it.
    std::optional<StatementTrace> trace_;  // before the data module, which it outlives

public:
    TDataModule2 data;
    EventLog log;
    // Counted by the trace hook for every traced statement. runJob prints it and derives the
    // statement rate from it.
    long long statements = 0;
};

// Ctrl+C, SIGTERM (a service stopped, the system going down) and SIGHUP (the terminal closed) ask the
// running job to stop after its current unit of work, so nothing is left half written; the same
// signal a second time ends the program at once. A signal the program was started ignoring (nohup)
// stays ignored.
StopRequest* stopTarget = nullptr;

// SIGHUP is left out where the platform does not define it.
constexpr int kStopSignals[] = {SIGINT, SIGTERM,
#ifdef SIGHUP
                                SIGHUP
#endif
};

// The handler is reset to the default action, so a second signal of the same kind ends the process
// at once, while the first only asks for a stop.
extern "C" void onStopSignal(int signal)
{
    if (stopTarget)
        stopTarget->requestStop();
    std::signal(signal, SIG_DFL);
}

class SignalsStop {
public:
    // std::signal returns the previous handler. When that was SIG_IGN (as under nohup), SIG_IGN is
    // put back, so such a signal stays ignored.
    explicit SignalsStop(StopRequest& stop)
    {
        stopTarget = &stop;
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
            previous_[i] = std::signal(kStopSignals[i], onStopSignal);
            if (previous_[i] == SIG_IGN)
                std::signal(kStopSignals[i], SIG_IGN);
        }
    }
    ~SignalsStop()
    {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
            std::signal(kStopSignals[i], previous_[i] == SIG_ERR ? SIG_DFL : previous_[i]);
        stopTarget = nullptr;
    }
    SignalsStop(const SignalsStop&) = delete;
    SignalsStop& operator=(const SignalsStop&) = delete;

private:
    // One previous handler per entry of kStopSignals, in the same order, filled in by the
    // constructor.
    void (*previous_[std::size(kStopSignals)])(int) = {};
};

// For example, 1234 ms elapsed gives "1.23 s".
QString seconds(const QElapsedTimer& timer)
{
    return QString::number(timer.elapsed() / 1000.0, 'f', 2) + QStringLiteral(" s");
}

// Progress on stderr, or nowhere with --quiet.
ConsoleProgress progressFor(const QString& name, const QCommandLineParser& parser)
{
    // With --quiet, the progress gets no stream. Otherwise it writes to stderr and is told whether
    // stderr is a terminal.
    if (parser.isSet(kQuiet))
        return ConsoleProgress(name, nullptr, false);
    return ConsoleProgress(name, stderr, ConsoleProgress::isTerminal(stderr));
}

// Runs a job and prints its summary whether it ends, stops on request or fails; a failure's message
// then goes to stderr. A trace that could not be written is an error too, after the job's own.
// Returns kExitDone or kExitStopped; throws the failure.
template <typename Job, typename Report>
int runJob(const QString& name, Session& session, Job& job, ConsoleProgress& progress, Console& out,
           const Report& report)
{
    QElapsedTimer timer;
    timer.start();
    std::optional<Error> failure;
    // Declared outside the try, so the StopRequest outlives SignalsStop and the job for as long as
    // job.summary() is read.
    StopRequest stop;
    job.setStopRequest(&stop);
    try {
        // Scoped to job.run() alone: the previous handlers come back as soon as the job returns or
        // throws, so a signal while the summary is printed gets the process's usual action.
        const SignalsStop signalsStop(stop);
        job.run();
    } catch (const std::exception& error) {
        // Whatever stopped the job, its summary is printed before the message, as for our own errors.
        failure = Error(messageOf(error));
    }
    // Progress is finished before anything else is printed, so its output on stderr ends before
    // the summary starts.
    progress.finish();
    // A failure takes precedence: a job that both threw and was asked to stop counts as failed.
    const bool stopped = !failure && job.summary().stopped;
    // Under --quiet, a failed or stopped run still prints its summary, with every line held so far
    // and every line that follows.
    if (failure || stopped)
        out.release();
    out.line(name + (failure || stopped ? QStringLiteral(": stopped after ") : QStringLiteral(": done in "))
             + seconds(timer));
    report(job.summary());
    // When rateText gives an empty text, only the count is printed, without the brackets.
    const QString rate = rateText(session.statements, std::chrono::nanoseconds(timer.nsecsElapsed()));
    out.line(QStringLiteral("  statements run:   ") + QString::number(session.statements)
             + (rate.isEmpty() ? QString() : QStringLiteral(" (") + rate + QLatin1Char(')')));
    out.line(QStringLiteral("  log file:         ") + session.log.currentFileName());
    // The trace is finished after the summary. If the job succeeded or only stopped, a trace error
    // is rethrown, so the exit is a failure. If the job failed, the trace error is only reported,
    // and the job's own failure is thrown below.
    try {
        session.finishTrace();
    } catch (const std::exception& error) {
        out.release();
        if (!failure)
            throw;
        dialogs().error(withFullStop(messageOf(error)));
    }
    if (failure)
        throw *failure;
    if (stopped) {
        dialogs().tell(withFullStop(
            QStringLiteral("요청대로 작업을 멈췄습니다. 끝난 단위는 저장되었고, 다음 실행이 나머지를 처리합니다")));
        // Exit 3. The message names the units already saved, and the next run handles the rest.
        return kExitStopped;
    }
    return kExitDone;
}

void applyWorkRoot(const QCommandLineParser& parser)
{
    if (parser.isSet(kWorkRoot))
        setWorkRootOverride(parser.value(kWorkRoot));
}

JobRoute routeOf(const QCommandLineParser& parser)
{
    return parser.isSet(kSetBased) ? JobRoute::SetBased : jobRouteFromEnvironment();
}

int runCheck(const QCommandLineParser& parser)
{
    // What the check will write is looked at before it connects, let alone repairs.
    if (parser.isSet(kExport)) {
        const QString file = parser.value(kExport);
        if (!file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
            throw UsageError{QStringLiteral("--export needs a file name ending in .xlsx, not ") + file};
        checkExportFile(file);
    }
    Console out(parser.isSet(kQuiet));
    Session session(parser);
    ResultGrid grid;
    // The grid's cells are kept only when they will be exported.
    if (!parser.isSet(kExport))
        grid.dropCells();
    ConsoleProgress progress = progressFor(QStringLiteral("check"), parser);
    // The last argument chooses whether the check repairs: it does unless --report-only is given.
    DuplicateCheck job(session.data, session.log, grid, progress, !parser.isSet(kReportOnly));
    job.setRoute(routeOf(parser));
    const int status = runJob(QStringLiteral("check"), session, job, progress, out, [&](const DuplicateCheck::Summary& s) {
        out.line(QStringLiteral("  duplicate groups: ") + QString::number(s.groups));
        out.line(QStringLiteral("  price rows:       ") + QString::number(s.priceRows));
        out.line(QStringLiteral("  repairs written:  ") + QString::number(s.repairs));
        out.line(QStringLiteral("  log entries:      ") + QString::number(s.entries));
        if (!job.journalFile().isEmpty())
            out.line(QStringLiteral("  journal:          ") + job.journalFile());
    });
    // A stopped check exports nothing and returns kExitStopped.
    if (status != kExitDone)
        return status;
    if (parser.isSet(kExport)) {
        try {
            // A failed export comes after the repairs have committed. The summary is released and
            // the error rethrown, so the exit status is failed while the repairs stand.
            exportGridToFile(grid, parser.value(kExport));
        } catch (const std::exception&) {
            out.release();  // the check's summary goes with the export's error
            throw;
        }
        out.line(QStringLiteral("  exported to:      ") + parser.value(kExport));
    }
    return kExitDone;
}

int runRegister(const QCommandLineParser& parser)
{
    Console out(parser.isSet(kQuiet));
    Session session(parser);
    ConsoleProgress progress = progressFor(QStringLiteral("register"), parser);
    PriceRegistration job(session.data, session.log, progress);
    job.setRoute(routeOf(parser));
    return runJob(QStringLiteral("register"), session, job, progress, out, [&](const PriceRegistration::Summary& s) {
        out.line(QStringLiteral("  customers:        ") + QString::number(s.customers));
        out.line(QStringLiteral("  item codes taken: ") + QString::number(s.codes));
        out.line(QStringLiteral("  codes registered: ") + QString::number(s.registered));
        out.line(QStringLiteral("  log entries:      ") + QString::number(s.entries));
        if (!job.journalFile().isEmpty())
            out.line(QStringLiteral("  journal:          ") + job.journalFile());
    });
}

// A run by its number in the history, else a journal's path; a bare file name is also looked for in
// the work root.
QString journalOf(const QString& argument)
{
    // A purely numeric argument is always taken as a history number, even if a file of that name
    // exists.
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    if (number.match(argument).hasMatch()) {
        // RunList numbers runs the same way history does, so "undo 7" takes the run listed as #7.
        const RunList runs(workRoot());
        const RunEntry* run = runs.byNumber(argument.toInt());
        if (!run)
            throw Error(QStringLiteral("%1번 작업이 없습니다: %2의 작업 기록은 %3개입니다 (ledora_autosave history로 "
                                       "목록을 보십시오)")
                            .arg(argument, QDir::toNativeSeparators(workRoot()), QString::number(runs.runs().size())));
        return run->path;
    }
    // A name that does not exist as given and is relative, such as "x.journal", becomes the work
    // root's x.journal. Existing or absolute paths are returned as they are.
    if (!QFileInfo::exists(argument) && QFileInfo(argument).isRelative())
        return QDir(workRoot()).filePath(argument);
    return argument;
}

// Takes back the run of a journal. Exits with kExitUndoLeft when rows were left as they are (changed
// since the run) or records could not be read.
int runUndo(const QCommandLineParser& parser)
{
    // Applied before journalOf, which looks in workRoot(). Session sets the work root as well, but
    // only after that.
    applyWorkRoot(parser);
    // parse has already ensured exactly one positional argument, because undo has an argument and
    // no argumentOr.
    const QString journal = journalOf(parser.positionalArguments().first());
    Console out(parser.isSet(kQuiet));
    Session session(parser);
    // With --report-only, Session has also opened the site read-only (see kUndoReportOnly).
    const bool apply = !parser.isSet(kUndoReportOnly);
    ConsoleProgress progress = progressFor(QStringLiteral("undo"), parser);
    UndoRun job(session.data, session.log, progress, journal, apply);
    const int status = runJob(QStringLiteral("undo"), session, job, progress, out, [&](const UndoRun::Summary& s) {
        out.line(QStringLiteral("  journal:          ") + journal + QStringLiteral(" (") + job.journalHeader().job
                 + QStringLiteral(", ") + job.journalHeader().started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                 + QLatin1Char(')'));
        const QString would = apply ? QString() : QStringLiteral(" (would be)");
        out.line(QStringLiteral("  records:          ") + QString::number(s.records));
        out.line(QStringLiteral("  rows restored:    ") + QString::number(s.restored) + would);
        out.line(QStringLiteral("  rows deleted:     ") + QString::number(s.deleted) + would);
        out.line(QStringLiteral("  rows re-inserted: ") + QString::number(s.reinserted) + would);
        out.line(QStringLiteral("  conflicts left:   ") + QString::number(s.conflicts));
        out.line(QStringLiteral("  unreadable lines: ") + QString::number(s.unreadable));
        if (s.unconfirmed > 0)
            out.line(QStringLiteral("  in doubt, left:   ") + QString::number(s.unconfirmed));
        if (s.rolledBack > 0)
            out.line(QStringLiteral("  never committed:  ") + QString::number(s.rolledBack));
        if (s.alreadyUndone > 0)
            out.line(QStringLiteral("  undone before:    ") + QString::number(s.alreadyUndone));
        out.line(QStringLiteral("  log entries:      ") + QString::number(s.entries));
        if (apply)
            out.line(QStringLiteral("  undo journal:     ")
                     + (job.journalFile().isEmpty() ? QStringLiteral("none (nothing changed)") : job.journalFile()));
        else
            for (const QString& line : job.listing())
                out.line(QStringLiteral("  ") + line);
    });
    if (status != kExitDone)
        return status;
    // Only a run that ended normally gets here. If any records were left, the summary is released
    // and exit status 4 is returned with a message giving the counts.
    if (job.summary().left() > 0) {
        out.release();
        dialogs().error(
            QStringLiteral("되돌리지 못한 기록이 %1건 있습니다 (실행 뒤 바뀐 행 %2건, 읽을 수 없는 줄 %3건, "
                           "커밋이 확인되지 않은 단위의 기록 %4건). 일일 로그를 보십시오.")
                .arg(job.summary().left())
                .arg(job.summary().conflicts)
                .arg(job.summary().unreadable)
                .arg(job.summary().unconfirmed));
        return kExitUndoLeft;
    }
    return kExitDone;
}

// Columns padded to their widest cell, those of `right` to the right; the last one as it is.
QStringList tableLines(const QList<QStringList>& rows, const std::set<qsizetype>& right)
{
    // Widths are measured over every column but each row's last, since the last cell is never
    // padded.
    std::map<qsizetype, qsizetype> widths;
    for (const QStringList& row : rows)
        for (qsizetype i = 0; i + 1 < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    QStringList lines;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            // Every cell is preceded by two spaces. In history, columns 0, 4 and 5 are
            // right-aligned, so a width-2 "#" column prints " #" above "12".
            if (i + 1 == row.size())
                line += QStringLiteral("  ") + row[i];
            else
                line += QStringLiteral("  ") + (right.count(i) ? row[i].rightJustified(widths[i]) : row[i].leftJustified(widths[i]));
        }
        lines << line;
    }
    return lines;
}

// What later undos took back of a run: none, some of its units, or all.
QString undoneText(const RunEntry& run)
{
    // A run with no units shows "-". Otherwise it shows "no", "yes", or for example "2/5 units"
    // when two of five units were undone.
    if (run.units == 0)
        return QStringLiteral("-");
    if (run.unitsUndone == 0)
        return QStringLiteral("no");
    if (run.unitsUndone == run.units)
        return QStringLiteral("yes");
    return QStringLiteral("%1/%2 units").arg(run.unitsUndone).arg(run.units);
}

// The runs found in the work root's journals, newest first; numbered as undo takes them.
int runHistory(const QCommandLineParser& parser)
{
    applyWorkRoot(parser);
    // Unset, it gives 0, which means no pruning. When given, it must be at least 1.
    const int pruneDays = wholeNumber(parser, kPruneDays, 0, 1);
    const QString folder = workRoot();
    if (!QFileInfo(folder).isDir())
        throw Error(QStringLiteral("작업 폴더가 없습니다: %1 (%2)").arg(QDir::toNativeSeparators(folder), workRootHint()));
    const std::optional<QString> server =
        parser.isSet(kHistoryServer) ? std::optional(maskedPasswords(parser.value(kHistoryServer))) : std::nullopt;
    const auto shown = [&](const RunEntry& run) {
        // Under a server filter, runs whose journal could not be read are hidden, since they name
        // no server.
        return !server || (run.journal && JournalHistory::serverOf(run.journal->header) == *server);
    };

    if (pruneDays > 0) {
        const QDateTime before = QDateTime::currentDateTime().addDays(-pruneDays);
        const RunList runs(folder);
        // Pruning uses the same filter, so --server limits which journals are removed as well.
        const QStringList removed = pruneJournals(runs, before, shown);
        for (const QString& path : removed)
            printOut(QStringLiteral("removed: ") + path);
        printOut(QStringLiteral("%1 journal(s) of runs started before %2 removed")
                     .arg(removed.size())
                     .arg(before.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    }

    // Read again after pruning, so the numbers shown are the ones undo will use with the remaining
    // files.
    const RunList runs(folder);
    QList<QStringList> rows{{QStringLiteral("#"), QStringLiteral("started"), QStringLiteral("job"),
                             QStringLiteral("server"), QStringLiteral("units"), QStringLiteral("rows"),
                             QStringLiteral("undone"), QStringLiteral("journal")}};
    // Walks runs() from its end, so the listing comes out newest first.
    for (auto it = runs.runs().rbegin(); it != runs.runs().rend(); ++it) {
        const RunEntry& run = *it;
        if (!shown(run))
            continue;
        if (!run.journal) {
            rows << QStringList{QString::number(run.number), QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"),
                                QString(), QString(), QString(),
                                run.fileName() + QStringLiteral(" (unreadable: ") + run.unreadable + QLatin1Char(')')};
            continue;
        }
        const JournalHeader& header = run.journal->header;
        QString job = header.job;
        if (!header.undoes.isEmpty()) {
            const RunEntry* undone = runs.byFileName(header.undoes);
            // A run that undid another shows "of #N", or the raw file name when that journal is no
            // longer among the runs.
            job += QStringLiteral(" of ") + (undone ? QStringLiteral("#%1").arg(undone->number) : header.undoes);
        }
        rows << QStringList{QString::number(run.number),
                            header.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            job,
                            JournalHistory::serverOf(header),
                            QString::number(run.units),
                            QString::number(run.rows),
                            undoneText(run),
                            run.fileName()};
    }
    // Only the header row is present, so nothing matched.
    if (rows.size() == 1) {
        printOut(QStringLiteral("no runs in ") + QDir::toNativeSeparators(folder)
                 + (server ? QStringLiteral(" on ") + *server : QString()));
        return kExitDone;
    }
    printOut(QStringLiteral("runs in ") + QDir::toNativeSeparators(folder) + QStringLiteral(", newest first (undo takes "
                                                                                          "the number or the file):"));
    for (const QString& line : tableLines(rows, {0, 4, 5}))
        printOut(line);
    return kExitDone;
}

int runDemoSite(const QCommandLineParser& parser)
{
    // The two sides are equal exactly when FILE and --server are both missing or both given, and
    // both cases are refused.
    if (parser.positionalArguments().isEmpty() == !parser.isSet(kDemoServer))
        throw UsageError{QStringLiteral("demo-site needs either a FILE or --server HOST")};
    DemoSiteOptions options;
    // Each unset option keeps DemoSiteOptions' default. A seed must be 0 or more.
    options.customers = wholeNumber(parser, kCustomers, options.customers);
    options.deliveries = wholeNumber(parser, kDeliveries, options.deliveries);
    options.seed = wholeNumber(parser, kSeed, options.seed);
    Console out(parser.isSet(kQuiet));
    QElapsedTimer timer;
    timer.start();
    QString target;
    if (parser.isSet(kDemoServer)) {
        target = parser.value(kDemoServer);
        fillDemoSite(target, options);
    } else {
        target = parser.positionalArguments().first();
        createDemoSite(target, options);
    }
    out.line(QStringLiteral("demo-site: ") + target + QStringLiteral(" (") + QString::number(options.customers)
             + QStringLiteral(" customers, ") + QString::number(options.deliveries)
             + QStringLiteral(" deliveries) in ") + seconds(timer));
    return kExitDone;
}

const std::vector<Command>& commands()
{
    // Built once, on the first call. Its order is the order of the usage lines and of the sections
    // in fullHelp.
    static const std::vector<Command> list = {
        {QStringLiteral("check"),
         QStringLiteral("the duplicate price check and repair (거래선 단가 자동 점검), as the window's button does it."),
         QString(), QString(), QString(), {kServer, kWorkRoot, kReportOnly, kExport, kSetBased, kTrace, kQuiet}, runCheck},
        {QStringLiteral("register"),
         QStringLiteral("the registration of deleted delivery prices (사용자 단가삭제처리내역 -> 자동등록), as the "
                        "window's button does it."),
         QString(), QString(), QString(), {kServer, kWorkRoot, kSetBased, kTrace, kQuiet}, runRegister},
        {QStringLiteral("demo-site"),
         QStringLiteral("makes a demo site with customers, items, prices and deliveries: a new SQLite database, or "
                        "the empty tables of a site of one's own."),
         QStringLiteral("FILE"), QStringLiteral("The SQLite file to create; an existing file is refused."),
         QStringLiteral("server"), {kDemoServer, kCustomers, kDeliveries, kSeed, kQuiet}, runDemoSite},
        {QStringLiteral("undo"),
         QStringLiteral("takes back the run of a journal (check, register or undo): newest change first, only rows "
                        "that still hold what the run left; rows changed since are left and reported."),
         QStringLiteral("RUN"),
         QStringLiteral("The run's number in the history, or its journal (yyyymmdd-hhmmss_JOB.journal beside the daily "
                        "log; a bare file name is looked for in the work root)."),
         QString(), {kServer, kWorkRoot, kUndoReportOnly, kTrace, kQuiet}, runUndo},
        {QStringLiteral("history"),
         QStringLiteral("lists the runs found in the work root's journals, newest first: number, start, job, server, "
                        "units and rows changed, whether undos took them back, file."),
         QString(), QString(), QString(), {kWorkRoot, kHistoryServer, kPruneDays}, runHistory},
    };
    return list;
}

bool isHelp(const QString& arg)
{
    return arg == QLatin1String("--help") || arg == QLatin1String("-h");
}

int dispatch(QStringList args)
{
    // value(1) is empty when there are no arguments, which then reports "unknown command: " with
    // nothing after it.
    const QString first = args.value(1);
    if (isHelp(first)) {
        printOut(fullHelp());
        return kExitDone;
    }
    if (first == QLatin1String("--version")) {
        printOut(QStringLiteral("ledora_autosave " LEDORA_VERSION " (" LEDORA_BUILD_VERSION ")"));
        return kExitDone;
    }
    // The window form "--work-root DIR" is handled by windowArguments. Here it is refused because
    // each command takes the option after its name.
    if (first.startsWith(QStringLiteral("--") + kWorkRoot.names().first()))
        throw UsageError{QStringLiteral("--work-root needs a folder; ledora_autosave --work-root DIR opens the window "
                                        "with it, a command takes it after its name")};
    const auto found = std::find_if(commands().begin(), commands().end(),
                                    [&](const Command& command) { return command.name == first; });
    if (found == commands().end())
        throw UsageError{(first.startsWith(QLatin1Char('-')) ? QStringLiteral("unknown option: ")
                                                              : QStringLiteral("unknown command: "))
                         + first};
    // The command name is removed and the program name stays at index 0, as QCommandLineParser
    // expects.
    args.removeAt(1);
    // A help flag anywhere after the command prints that command's help before parsing, so "check
    // --bogus --help" shows help rather than an error.
    if (std::any_of(args.begin() + 1, args.end(), isHelp)) {
        printOut(commandHelp(*found));
        return kExitDone;
    }
    QCommandLineParser parser;
    parser.addOptions(found->options);
    parse(parser, args, *found);
    return found->run(parser);
}

} // namespace

bool windowArguments(int argc, char** argv)
{
    // True only for no arguments, or for "--work-root DIR" / "--work-root=DIR" with a non-empty
    // DIR, which is set as the work root. A lone "--work-root" returns false, and dispatch then
    // reports it.
    const QStringList args = argumentList(argc, argv).mid(1);
    const QString option = QStringLiteral("--") + kWorkRoot.names().first();
    QString root;
    if (args.size() == 2 && args[0] == option)
        root = args[1];
    else if (args.size() == 1 && args[0].startsWith(option + QLatin1Char('=')))
        root = args[0].mid(option.size() + 1);
    else
        return args.isEmpty();
    if (root.isEmpty())
        return false;  // the command line says what is missing
    setWorkRootOverride(root);
    return true;
}

int runCommandLine(int argc, char** argv)
{
    // The SQL drivers are plugins, found through the application object.
    std::optional<QCoreApplication> app;
    // An application object is created only when none exists yet, and the optional destroys it
    // when runCommandLine returns.
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    try {
        return dispatch(argumentList(argc, argv));
    } catch (const UsageError& error) {
        dialogs().error(error.message);
        dialogs().tell(usage());
        return kExitUsage;
    } catch (const std::exception& error) {
        // The same text the window's error box shows, for our errors and any other.
        dialogs().error(withFullStop(messageOf(error)));
        return kExitFailed;
    }
}

} // namespace ledora
