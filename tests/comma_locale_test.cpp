// Both jobs under a locale whose decimal separator is "," (de_DE.UTF-8): the statements carry prices as
// numbers, so SQLite stores numbers and PostgreSQL takes them; the log shows them as the locale does.

#include "demo/demo_site.h"
#include "pg_cluster.h"
#include "program_run.h"
#include "site_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ledora;
using namespace ledora::test;

namespace {

const QString kLocale = QStringLiteral("de_DE.UTF-8");

QString output(const QString& program, const QStringList& args, const QProcessEnvironment& environment = {})
{
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, args);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
}

// The environment of a program under de_DE.UTF-8. Where the system has not generated that locale, it
// is compiled once into the build tree from the sources of Debian's locales package, and found there
// through LOCPATH. Throws when the locale cannot be had: the test then fails.
QProcessEnvironment commaLocale()
{
    static const QProcessEnvironment environment = [] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), kLocale);
        env.insert(QStringLiteral("LANG"), kLocale);
        if (!output(QStringLiteral("locale"), {QStringLiteral("-a")})
                 .contains(QLatin1String("de_DE.utf8"), Qt::CaseInsensitive)) {
            const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/locales");
            if (!QFile::exists(folder + QLatin1Char('/') + kLocale + QStringLiteral("/LC_NUMERIC"))) {
                // Compiled beside, then moved into place: test programs may run side by side.
                QDir().mkpath(folder);
                QTemporaryDir building(folder + QStringLiteral("/building-XXXXXX"));
                const QString made = building.filePath(kLocale);
                output(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"),
                                                     QStringLiteral("-f"), QStringLiteral("UTF-8"), made});
                QDir().rename(made, folder + QLatin1Char('/') + kLocale);
            }
            env.insert(QStringLiteral("LOCPATH"), folder);
        }
        const QString separator = output(QStringLiteral("locale"), {QStringLiteral("decimal_point")}, env).trimmed();
        if (separator != QLatin1String(","))
            throw std::runtime_error(("no locale " + kLocale + " with a ',' (scripts/bootstrap installs the "
                                      "package locales): locale decimal_point gave '" + separator + "'")
                                         .toStdString());
        return env;
    }();
    return environment;
}

// A customer with three items delivered at prices with fractions: P1 has no price row (the
// registration puts it in), Q1 and Q2 share record number 7 (the check repairs both).
QStringList priceRows()
{
    return QStringList{QStringLiteral("insert into vesk (ocode, oname, io) values ('101', 'Alpha', 'O')")}
        + deliveryTableStatements(QStringLiteral("101"))
        + QStringList{
            QStringLiteral("insert into oh101 (rno, ocode, code, dday, many, onecost, vat) values "
                           "(1, '101', 'P1', '20240105', 1, 950.5, 95.05)"),
            QStringLiteral("insert into oh101 (rno, ocode, code, dday, many, onecost, vat) values "
                           "(2, '101', 'Q1', '20240106', 1, 1234.5, 123.45)"),
            QStringLiteral("insert into oh101 (rno, ocode, code, dday, many, onecost, vat) values "
                           "(3, '101', 'Q2', '20240107', 1, 12.25, 1.225)"),
            QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values (7, '101', 'Q1', 1, 1)"),
            QStringLiteral("insert into ledora (rno, ocode, code, cost, vat) values (7, '101', 'Q2', 1, 1)"),
            QStringLiteral("insert into total (code, s, name, tsize, company, detailsize) values "
                           "('P1', 'G', 'BOLT', 'M8', 'KS', 'M8X20')")};
}

const QStringList kPrices = {QStringLiteral("P1|950.5|95.05"), QStringLiteral("Q1|1234.5|123.45"),
                             QStringLiteral("Q2|12.25|1.225")};

// Runs the check and the registration on the server under the "," locale; the daily log's text.
QByteArray runBothJobs(const QString& server, const QString& workRoot)
{
    for (const char* job : {"check", "register"}) {
        const QString trace = workRoot + QStringLiteral("/%1.trace").arg(QLatin1String(job));
        const Outcome outcome = runProgram({QLatin1String(job), QStringLiteral("--server"), server,
                                            QStringLiteral("--work-root"), workRoot, QStringLiteral("--trace"), trace},
                                           commaLocale());
        EXPECT_EQ(outcome.exitCode, 0) << job << ": " << outcome.err.toStdString();
        QFile file(trace);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray statements = file.readAll();
        EXPECT_TRUE(statements.contains(job == QLatin1String("check") ? "cost = '1234.5',vat = '123.45'"
                                                                      : "'P1','950.5','BOLT','M8','KS','95.05'"))
            << statements.toStdString();
    }
    QByteArray log;
    for (const QString& name : QDir(workRoot).entryList({QStringLiteral("*_samecostdel.txt")})) {
        QFile file(workRoot + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        log += file.readAll();
    }
    return log;
}

void expectLogInTheLocalesForm(const QByteArray& log)
{
    EXPECT_TRUE(log.contains("101,Alpha<code insert>P1,gname->BOLT,size->M8,company->KS,detailsize->M8X20,"
                             "cost->950,5,vat->95,05"))
        << log.toStdString();
}

} // namespace

// Natively and through the SQLite ODBC driver, which reads numbers with the C library's locale.
TEST(CommaLocale, SqliteStoresPricesAsNumbers)
{
    for (const QString& route : {QStringLiteral("sqlite:"), QStringLiteral("odbc:DRIVER=SQLite3;Database=")}) {
        SCOPED_TRACE(route.toStdString());
        QTemporaryDir root;
        const QString site = root.filePath(QStringLiteral("site.db"));
        makeSite(site, priceRows());
        const QByteArray log = runBothJobs(route + site, root.path());
        EXPECT_EQ(rowsOnFile(site, QStringLiteral("select code, cost, vat from ledora order by code")), kPrices);
        EXPECT_EQ(rowsOnFile(site, QStringLiteral("select distinct typeof(cost) || '/' || typeof(vat) from ledora")),
                  QStringList{QStringLiteral("real/real")});
        expectLogInTheLocalesForm(log);
    }
}

TEST(CommaLocale, PostgresTakesThePricesAndReadsThemBack)
{
    PgCluster& cluster = PgCluster::instance();
    const QString database = cluster.createSite();
    QTemporaryDir root;
    cluster.run(database, priceRows());
    const QByteArray log = runBothJobs(cluster.serverField(database), root.path());
    EXPECT_EQ(cluster.rows(database, QStringLiteral("select code, cost::text, vat::text from ledora order by code")),
              kPrices);
    expectLogInTheLocalesForm(log);
    cluster.dropDatabase(database);
}
