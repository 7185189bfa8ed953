#include "core/error.h"
#include "qt_print.h"
#include "journal/change_journal.h"

#include "core/ansi_codec.h"
#include "report/event_log.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ledora {
namespace {

const QDateTime kStarted(QDate(2024, 3, 5), QTime(14, 7, 9));

// Values read back are the values written: text of any script with quotes and line ends, NULL,
// whole numbers beyond a double's precision, doubles that are no short decimals. A unit that did not
// commit is marked; a damaged or cut line is reported, never read into statements.
TEST(ChangeJournal, ValuesComeBackExactlyAndDamagedLinesAreReportedNotRead)
{
    QTemporaryDir dir;
    const JournalRow row{{"rno", "ocode", "cost", "vat", "name", "detailsize", "extra"},
                         {QVariant(qlonglong(9007199254740993)), QStringLiteral("1001"), 0.30000000000000004, 1e-7,
                          QStringLiteral("1/2' 니플 \"x\"\r\n끝"), QVariant(), QStringLiteral("")}};
    JournalRow changed = row;
    changed.values[0] = qlonglong(7);
    changed.values[2] = 863.6;

    ChangeJournal journal(dir.path(), {QStringLiteral("check"), QStringLiteral("odbc:DRIVER=x;PWD={se;cret};UID=u"),
                                       kStarted, QString(), QStringLiteral("SQLite:/site.db#1:2"), {}});
    journal.beginUnit();
    journal.writeUnit();  // nothing changed: no file yet
    journal.unitCommitted();
    EXPECT_TRUE(journal.fileName().isEmpty());
    journal.add({row, changed});
    journal.writeUnit();
    journal.unitCommitted();
    journal.beginUnit();
    journal.add({std::nullopt, row});
    journal.writeUnit();
    journal.unitRolledBack();
    journal.beginUnit();
    journal.setUndoing(7);
    journal.add({changed, std::nullopt});
    journal.writeUnit();  // and the program stops before its commit is marked
    ASSERT_EQ(journal.fileName(), dir.filePath(QStringLiteral("20240305-140709_check.journal")));
    EXPECT_EQ(journal.recordsWritten(), 3);

    QFile file(journal.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Append));
    ASSERT_TRUE(file.seek(0));
    const QByteArray written = file.readAll();
    EXPECT_FALSE(written.contains("se;") || written.contains("cret")) << written.toStdString();
    EXPECT_TRUE(written.contains("PWD=***;UID=u")) << written.toStdString();
    file.write("{\"unit\":4,\"op\":\"delete\",\"before\":{\"rno = 1 or 1\":1}}\n"
               "{\"unit\":4,\"op\":\"frobnicate\"}\n"
               "{\"unit\":4,\"op\":\"insert\",\"after\":{\"rno\":true}}\n"
               "not json\n"
               "{\"unit\":5,\"op\":\"insert\",\"after\":{\"rno\":");
    file.close();

    const JournalFile read = readJournal(journal.fileName());
    EXPECT_EQ(read.header.job, QStringLiteral("check"));
    EXPECT_EQ(read.header.started, kStarted);
    EXPECT_EQ(read.header.site, QStringLiteral("SQLite:/site.db#1:2"));
    EXPECT_EQ(read.header.columns, row.columns);
    EXPECT_TRUE(read.undid.empty());
    ASSERT_EQ(read.records.size(), 3u);
    EXPECT_EQ(read.records[0].unit, 1);
    EXPECT_EQ(read.records[0].line, 2);
    EXPECT_TRUE(read.records[0].before == row);
    EXPECT_TRUE(read.records[0].after == changed);
    EXPECT_FALSE(read.records[0].rolledBack);
    EXPECT_TRUE(read.records[0].committed);
    EXPECT_EQ(read.records[1].unit, 2);
    EXPECT_FALSE(read.records[1].before);
    EXPECT_TRUE(read.records[1].after == row);
    EXPECT_TRUE(read.records[1].rolledBack);
    EXPECT_FALSE(read.records[1].committed);
    EXPECT_EQ(read.records[2].unit, 3);
    EXPECT_FALSE(read.records[2].after);
    EXPECT_TRUE(read.records[2].before == changed);
    EXPECT_FALSE(read.records[2].rolledBack);
    EXPECT_FALSE(read.records[2].committed);
    std::vector<int> lines;
    for (const JournalFile::Unreadable& bad : read.unreadable)
        lines.push_back(bad.line);
    EXPECT_EQ(lines, std::vector<int>({7, 8, 9, 10, 11}));
    EXPECT_TRUE(read.unreadable.back().why.startsWith(QStringLiteral("기록 중에 끊긴 줄")));

    // A second run in the same second gets a file of its own, and is the newest.
    ChangeJournal second(dir.path(), {QStringLiteral("undo"), QString(), kStarted, QStringLiteral("x.journal"), {}, {}});
    second.beginUnit();
    second.setUndoing(3);
    second.add({changed, row});
    second.writeUnit();
    second.unitCommitted();
    EXPECT_EQ(second.fileName(), dir.filePath(QStringLiteral("20240305-140709_undo.journal")));
    EXPECT_EQ(newestJournal(dir.path()), second.fileName());
    EXPECT_EQ(readJournal(second.fileName()).header.undoes, QStringLiteral("x.journal"));
    EXPECT_EQ(readJournal(second.fileName()).undid, (std::map<int, int>{{1, 3}}));
    // A second run of the same job in the same second gets a file of its own.
    ChangeJournal third(dir.path(), {QStringLiteral("check"), QString(), kStarted, QString(), {}, {}});
    third.beginUnit();
    third.add({changed, row});
    third.writeUnit();
    EXPECT_EQ(third.fileName(), dir.filePath(QStringLiteral("20240305-140709_check-2.journal")));

    QFile other(dir.filePath(QStringLiteral("20240306-000000_check.journal")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("{\"something\":\"else\"}\n");
    other.close();
    EXPECT_THROW(readJournal(other.fileName()), Error);
    EXPECT_THROW(readJournal(dir.filePath(QStringLiteral("missing.journal"))), Error);
}

#ifndef Q_OS_WIN

// The file size limit of the process stands in for a full disk: a write past it is cut short, the
// next one refused (EFBIG), as on a disk that fills up.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }

private:
    rlimit previous_{};
    void (*previousSignal_)(int) = nullptr;
};

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A journal write that fails leaves none of its bytes: the unit's records never reach the file, not
// even later, the next unit starts on a clean line, and the message names the system's reason.
TEST(ChangeJournal, FailedWriteLeavesNothingOfTheUnit)
{
    QTemporaryDir dir;
    const JournalRow row{{"rno", "ocode"}, {QVariant(qlonglong(1)), QStringLiteral("1001")}};
    ChangeJournal journal(dir.path(), {QStringLiteral("register"), QString(), kStarted, QString(), {}, {}});
    journal.beginUnit();
    journal.add({std::nullopt, row});
    journal.writeUnit();
    journal.unitCommitted();
    const QByteArray whole = contents(journal.fileName());

    journal.beginUnit();
    journal.add({std::nullopt, row});
    journal.add({std::nullopt, row});
    {
        const FileSizeLimit limit(static_cast<rlim_t>(whole.size() + 20));
        try {
            journal.writeUnit();
            ADD_FAILURE() << "a write past the limit went through";
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("작업 기록 파일을 기록할 수 없습니다: ") + journal.fileName()))
                << error.message().toStdString();
            EXPECT_TRUE(error.message().endsWith(QStringLiteral("(") + QString::fromLocal8Bit(std::strerror(EFBIG)) + ")"))
                << error.message().toStdString();
        }
        journal.unitRolledBack();
    }
    EXPECT_EQ(contents(journal.fileName()), whole);

    journal.beginUnit();
    journal.add({row, std::nullopt});
    journal.writeUnit();
    journal.unitCommitted();
    const JournalFile read = readJournal(journal.fileName());
    EXPECT_TRUE(read.unreadable.empty());
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[1].unit, 3);
    EXPECT_TRUE(read.records[1].committed);
}

// A log entry that cannot be written whole is taken back: the log holds whole entries only, and
// the next entry follows the last whole one directly.
TEST(EventLogOnAFullDisk, KeepsWholeEntriesOnly)
{
    QTemporaryDir dir;
    EventLog log(dir.path(), [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
    log.save(QStringLiteral("첫 항목"));
    const QByteArray whole = contents(log.currentFileName());
    {
        const FileSizeLimit limit(static_cast<rlim_t>(whole.size() + 10));
        EXPECT_THROW(log.save(QStringLiteral("둘째 항목은 이 한계를 넘도록 깁니다")), Error);
    }
    EXPECT_EQ(contents(log.currentFileName()), whole);
    log.save(QStringLiteral("셋째 항목"));
    const QByteArray after = contents(log.currentFileName());
    EXPECT_EQ(after.count("\r\n"), 2);
    EXPECT_TRUE(after.endsWith(toAnsi(QStringLiteral("셋째 항목")) + "\r\n"));
}

// Only a regular file of bounded size is read as a journal; nothing else makes the reader wait or
// read without end.
TEST(ChangeJournal, ReadsOnlyARegularFileOfBoundedSize)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.journal"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.journal"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString huge = dir.filePath(QStringLiteral("huge.journal"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"journal\":\"ledora_autosave\",\"version\":2}\n");
        ASSERT_TRUE(file.resize(kJournalMaxBytes + 1));  // sparse: no disk spent
    }
    const struct {
        QString path;
        const char* why;
    } cases[] = {
        {fifo, "일반 파일이 아닙니다"},
        {zero, "일반 파일이 아닙니다"},
        {dir.path(), "일반 파일이 아닙니다"},
        {huge, "바이트를 넘습니다"},
    };
    for (const auto& c : cases) {
        try {
            readJournal(c.path);
            ADD_FAILURE() << c.path.toStdString();
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.why))) << error.message().toStdString();
        }
    }
}

#endif

} // namespace
} // namespace ledora
