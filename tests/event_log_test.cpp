/*
 * Tests the daily event log against a clock the fixture controls. Each save stamps the entry with
 * the clock's time to the second, adds a fixed marker, and converts the text to a non-UTF-8
 * encoding. It then appends the entry, closed by CR LF, to a file in the given folder that is
 * named after the clock's day. The log reads the fixture's now field through a lambda on every
 * save, so a test moves time by assigning now between saves. Results are checked by reading the
 * file's bytes back.
 */
#include "core/error.h"
#include "report/event_log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using ledora::EventLog;

namespace {

// Returns a marker text when the file cannot be opened, so an absent file never compares equal to
// an expected empty log.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    EventLog logAt(const QString& folder)
    {
        // The lambda captures this, so the log sees every later change to now; the log must not
        // outlive the fixture.
        return EventLog(folder, [this] { return now; });
    }

    QTemporaryDir dir;
    // Every test starts at this moment, so stamps begin at 09-05-03 unless a test moves now.
    QDateTime now{QDate(2024, 2, 1), QTime(9, 5, 3)};
};

TEST_F(EventLogTest, EntriesAreStampedEncodedAndAppended)
{
    EventLog log = logAt(dir.path());
    const QString path = dir.path() + "/20240201_samecostdel.txt";
    // The name joins the folder, the clock's day as yyyyMMdd and the fixed suffix
    // _samecostdel.txt.
    EXPECT_EQ(log.currentFileName(), path);

    // Line breaks inside the text are written as given: the lone CRs and the closing CR CR LF
    // stay, and the entry still gets its own CR LF after them. The two Korean characters arrive as
    // the four bytes shown, fewer than UTF-8 would need.
    log.save(QStringLiteral("\r203-<중복>-\r\r\n"));
    // An empty text still writes a whole entry, stamp and marker then CR LF, and counts toward
    // entriesWritten.
    log.save(QString());
    const QByteArray expected = QByteArray("2024-02-01-09-05-03-----cost_same_fix-----\r203-<") +
                                "\xc1\xdf\xba\xb9" + ">-\r\r\n\r\n" +
                                "2024-02-01-09-05-03-----cost_same_fix-----\r\n";
    EXPECT_EQ(readAll(path), expected);
    EXPECT_EQ(log.entriesWritten(), 2);
}

TEST_F(EventLogTest, EachEntryCarriesTheSecondItWasWrittenIn)
{
    EventLog log = logAt(dir.path());
    // 100 ms and 999 ms both stamp second 03: the fraction is cut off, not rounded, so
    // 09:05:03.999 never becomes 04.
    const QTime times[] = {QTime(9, 5, 3, 100), QTime(9, 5, 3, 999), QTime(9, 5, 4, 0), QTime(9, 6, 4, 0)};
    for (const QTime& time : times) {
        now = QDateTime(QDate(2024, 2, 1), time);
        log.save(QStringLiteral("x"));
    }
    // Moving to the next day sends the entry to a new file; the first file keeps its four entries.
    now = QDateTime(QDate(2024, 2, 2), QTime(9, 6, 4));
    log.save(QStringLiteral("y"));
    const QByteArray marker = "-----cost_same_fix-----";
    EXPECT_EQ(readAll(dir.path() + "/20240201_samecostdel.txt"),
              "2024-02-01-09-05-03" + marker + "x\r\n2024-02-01-09-05-03" + marker + "x\r\n" +
                  "2024-02-01-09-05-04" + marker + "x\r\n2024-02-01-09-06-04" + marker + "x\r\n");
    EXPECT_EQ(readAll(dir.path() + "/20240202_samecostdel.txt"), "2024-02-02-09-06-04" + marker + "y\r\n");
}

TEST_F(EventLogTest, UnmappableCharactersBecomeQuestionMarks)
{
    EventLog log = logAt(dir.path());
    // The é has no mapping in the log's encoding and is written as one question mark.
    log.save(QStringLiteral("a\u00e9b"));
    EXPECT_TRUE(readAll(log.currentFileName()).endsWith("-----a?b\r\n"));
}

TEST_F(EventLogTest, ANewDayStartsANewFileAndLeavesTheOldOne)
{
    EventLog log = logAt(dir.path());
    log.save("one");
    const QByteArray first = readAll(log.currentFileName());
    // One second past midnight is enough to switch files.
    now = QDateTime(QDate(2024, 2, 2), QTime(0, 0, 1));
    log.save("two");
    EXPECT_EQ(readAll(dir.path() + "/20240201_samecostdel.txt"), first);
    EXPECT_EQ(readAll(dir.path() + "/20240202_samecostdel.txt"),
              QByteArray("2024-02-02-00-00-01-----cost_same_fix-----two\r\n"));
}

TEST_F(EventLogTest, MissingFolderFailsAfterTwoAttemptsAndCreatesNothing)
{
    const QString missing = dir.path() + "/work";
    int clockReads = 0;
    // Counting clock reads shows how many times save tried to form the file name.
    EventLog log(missing, [&] { ++clockReads; return now; });
    try {
        log.save("x");
        FAIL() << "no error";
    } catch (const ledora::Error& e) {
        // The error names the full path that could not be opened.
        EXPECT_TRUE(e.message().contains(missing + "/20240201_samecostdel.txt")) << e.message().toStdString();
    }
    EXPECT_EQ(clockReads, 2);  // the file name was formed once per attempt
    EXPECT_FALSE(QDir(missing).exists());
    EXPECT_EQ(log.entriesWritten(), 0);
}

// What another writer or an earlier, cut entry left in the day's file stays, and the new entry
// starts on a line of its own.
TEST_F(EventLogTest, AppendsAfterWhatIsThereOnAFreshLine)
{
    // before holds the bytes put in the day's file ahead of time; separator is what save must
    // insert so its entry starts a new line. Only a file that already ends in CR LF needs none; a
    // lone CR or a lone LF is not enough.
    const struct {
        const char* name;
        QByteArray before;
        QByteArray separator;
    } cases[] = {
        {"ends with CR LF", "first\r\n", ""},
        {"cut entry", "2024-02-01-09-05-02-----cost_same_fix-----\r20", "\r\n"},
        {"ends with CR", "first\r", "\r\n"},
        {"one byte", "x", "\r\n"},
        {"lone LF", "\n", "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so earlier cases leave no file behind.
        QTemporaryDir folder;
        EventLog log = logAt(folder.path());
        QFile file(log.currentFileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.before);
        file.close();
        log.save("next");
        EXPECT_EQ(readAll(log.currentFileName()),
                  c.before + c.separator + "2024-02-01-09-05-03-----cost_same_fix-----next\r\n");
    }
}

TEST_F(EventLogTest, AFolderUnderTheDaysNameIsNotALogFile)
{
    // A directory under the day's file name makes the open fail, and save reports it as an Error.
    QDir(dir.path()).mkdir("20240201_samecostdel.txt");
    EventLog log = logAt(dir.path());
    EXPECT_THROW(log.save("x"), ledora::Error);
}

} // namespace
