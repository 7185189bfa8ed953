#include "app/command_line.h"

#include "app/console_progress.h"
#include "core/error.h"
#include "core/work_root.h"
#include "data/data_module.h"
#include "data/demo_site.h"
#include "jobs/duplicate_check.h"
#include "jobs/price_registration.h"
#include "jobs/undo_run.h"
#include "report/event_log.h"
#include "report/excel_export.h"
#include "report/result_grid.h"
#include "ui/settings_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTextStream>
#include <cstdio>
#include <optional>

namespace ledora {

namespace {

constexpr int kDone = 0;
constexpr int kStopped = 1;
constexpr int kUsage = 2;

const QString kUsageText = QStringLiteral(
    "Usage:\n"
    "  ledora_autosave                      open the window\n"
    "  ledora_autosave check [--server HOST] [--work-root DIR] [--report-only] [--export FILE.xlsx]\n"
    "  ledora_autosave register [--server HOST] [--work-root DIR]\n"
    "  ledora_autosave demo-site FILE [--customers N] [--deliveries N] [--seed N]\n"
    "  ledora_autosave undo JOURNAL [--server HOST] [--work-root DIR] [--report-only]\n");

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

int positiveNumber(const QCommandLineParser& parser, const QString& option, int fallback)
{
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < 0)
        throw UsageError{QStringLiteral("--") + option + QStringLiteral(" needs a whole number >= 0, not ")
                         + parser.value(option)};
    return value;
}

const QCommandLineOption kServer(QStringLiteral("server"),
                                 QStringLiteral("Database host as typed in the server field."),
                                 QStringLiteral("HOST"));
const QCommandLineOption kWorkRoot(QStringLiteral("work-root"),
                                   QStringLiteral("Folder standing for C:\\work."), QStringLiteral("DIR"));

// Connects the data module as the connect button does, with the host from the option or the
// settings file.
class Session {
public:
    explicit Session(const QCommandLineParser& parser)
    {
        if (parser.isSet(kWorkRoot))
            setWorkRootOverride(parser.value(kWorkRoot));
        const QString host = parser.isSet(kServer) ? parser.value(kServer) : readSettingsHost();
        data.UniConnection1.setTraceHook([this](const QString&, TraceKind) { ++statements; });
        data.UniConnection1.setServer(host + QStringLiteral(":1521:orcl"));
        data.UniConnection1.setUsername(QStringLiteral("harbotex"));
        data.UniConnection1.setPassword(QStringLiteral("harbotex"));
        data.UniConnection1.Open();
        DataModule2 = &data;
    }
    ~Session() { DataModule2 = nullptr; }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    TDataModule2 data;
    EventLog log;
    long long statements = 0;
};

QString seconds(const QElapsedTimer& timer)
{
    return QString::number(timer.elapsed() / 1000.0, 'f', 2) + QStringLiteral(" s");
}

// Runs a job and prints its summary whether it ends or stops; the error then goes to stderr.
template <typename Job, typename Report>
int runJob(const QString& name, Session& session, Job& job, ConsoleProgress& progress,
           const Report& report)
{
    QElapsedTimer timer;
    timer.start();
    std::optional<Error> failure;
    try {
        job.run();
    } catch (const Error& error) {
        failure = error;
    }
    progress.finish();
    printOut(name + (failure ? QStringLiteral(": stopped after ") : QStringLiteral(": done in "))
             + seconds(timer));
    report(job.summary());
    printOut(QStringLiteral("  statements run:   ") + QString::number(session.statements));
    printOut(QStringLiteral("  log file:         ") + session.log.currentFileName());
    if (failure)
        throw *failure;
    return kDone;
}

int runCheck(const QStringList& args)
{
    QCommandLineParser parser;
    parser.addOption(kServer);
    parser.addOption(kWorkRoot);
    const QCommandLineOption reportOnly(QStringLiteral("report-only"),
                                        QStringLiteral("Report without repairing."));
    const QCommandLineOption exportFile(QStringLiteral("export"),
                                        QStringLiteral("Write the result grid to this .xlsx file."),
                                        QStringLiteral("FILE.xlsx"));
    parser.addOption(reportOnly);
    parser.addOption(exportFile);
    parse(parser, args, 0);

    Session session(parser);
    ResultGrid grid;
    ConsoleProgress progress(QStringLiteral("check"), stderr, ConsoleProgress::isTerminal(stderr));
    DuplicateCheck job(session.data, session.log, grid, progress, !parser.isSet(reportOnly));
    runJob(QStringLiteral("check"), session, job, progress, [](const DuplicateCheck::Summary& s) {
        printOut(QStringLiteral("  duplicate groups: ") + QString::number(s.groups));
        printOut(QStringLiteral("  price rows:       ") + QString::number(s.priceRows));
        printOut(QStringLiteral("  repairs written:  ") + QString::number(s.repairs));
        printOut(QStringLiteral("  log entries:      ") + QString::number(s.entries));
    });
    if (parser.isSet(exportFile)) {
        exportGridToFile(grid, parser.value(exportFile));
        printOut(QStringLiteral("  exported to:      ") + parser.value(exportFile));
    }
    return kDone;
}

int runRegister(const QStringList& args)
{
    QCommandLineParser parser;
    parser.addOption(kServer);
    parser.addOption(kWorkRoot);
    parse(parser, args, 0);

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
int runUndo(const QStringList& args)
{
    QCommandLineParser parser;
    parser.addOption(kServer);
    parser.addOption(kWorkRoot);
    const QCommandLineOption reportOnly(QStringLiteral("report-only"),
                                        QStringLiteral("List what the undo would do; change nothing."));
    parser.addOption(reportOnly);
    parse(parser, args, 1);

    Session session(parser);
    QString journal = parser.positionalArguments().first();
    if (!QFileInfo::exists(journal) && QFileInfo(journal).isRelative())
        journal = QDir(workRoot()).filePath(journal);
    const bool apply = !parser.isSet(reportOnly);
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
        if (s.rolledBack > 0)
            printOut(QStringLiteral("  never committed:  ") + QString::number(s.rolledBack));
        printOut(QStringLiteral("  log entries:      ") + QString::number(s.entries));
        if (apply)
            printOut(QStringLiteral("  undo journal:     ")
                     + (job.journalFile().isEmpty() ? QStringLiteral("none (nothing changed)") : job.journalFile()));
        else
            for (const QString& line : job.listing())
                printOut(QStringLiteral("  ") + line);
    });
    if (job.summary().left() > 0) {
        printErr(QStringLiteral("되돌리지 못한 기록이 %1건 있습니다 (실행 뒤 바뀐 행 %2건, 읽을 수 없는 줄 %3건). "
                                "일일 로그를 보십시오.")
                     .arg(job.summary().left())
                     .arg(job.summary().conflicts)
                     .arg(job.summary().unreadable));
        return kStopped;
    }
    return kDone;
}

int runDemoSite(const QStringList& args)
{
    QCommandLineParser parser;
    const QCommandLineOption customers(QStringLiteral("customers"),
                                       QStringLiteral("Number of customers."), QStringLiteral("N"));
    const QCommandLineOption deliveries(QStringLiteral("deliveries"),
                                        QStringLiteral("Number of delivery records in all."),
                                        QStringLiteral("N"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Random seed."),
                                  QStringLiteral("N"));
    parser.addOption(customers);
    parser.addOption(deliveries);
    parser.addOption(seed);
    parse(parser, args, 1);

    DemoSiteOptions options;
    options.customers = positiveNumber(parser, customers.names().first(), options.customers);
    options.deliveries = positiveNumber(parser, deliveries.names().first(), options.deliveries);
    options.seed = positiveNumber(parser, seed.names().first(), options.seed);
    const QString file = parser.positionalArguments().first();
    QElapsedTimer timer;
    timer.start();
    createDemoSite(file, options);
    printOut(QStringLiteral("demo-site: ") + file + QStringLiteral(" (") + QString::number(options.customers)
             + QStringLiteral(" customers, ") + QString::number(options.deliveries)
             + QStringLiteral(" deliveries) in ") + seconds(timer));
    return kDone;
}

int dispatch(QStringList args)
{
    const QString command = args.value(1);
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        printOut(kUsageText);
        return kDone;
    }
    args.removeAt(1);
    if (command == QLatin1String("check"))
        return runCheck(args);
    if (command == QLatin1String("register"))
        return runRegister(args);
    if (command == QLatin1String("demo-site"))
        return runDemoSite(args);
    if (command == QLatin1String("undo"))
        return runUndo(args);
    throw UsageError{QStringLiteral("unknown command: ") + command};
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
        printErr(kUsageText);
        return kUsage;
    } catch (const Error& error) {
        printErr(withFullStop(error.message()));
        return kStopped;
    }
}

} // namespace ledora
