#include "core/error.h"
#include "qt_print.h"
#include "report/change_journal.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

    ChangeJournal journal(dir.path(), {QStringLiteral("check"), QStringLiteral("odbc:DRIVER=x;PWD=secret;UID=u"),
                                       kStarted, QString()});
    journal.beginUnit();
    journal.writeUnit();  // nothing changed: no file yet
    EXPECT_TRUE(journal.fileName().isEmpty());
    journal.add({row, changed});
    journal.writeUnit();
    journal.beginUnit();
    journal.add({std::nullopt, row});
    journal.writeUnit();
    journal.unitRolledBack();
    journal.beginUnit();
    journal.add({changed, std::nullopt});
    journal.writeUnit();
    ASSERT_EQ(journal.fileName(), dir.filePath(QStringLiteral("20240305-140709_check.journal")));
    EXPECT_EQ(journal.recordsWritten(), 3);

    QFile file(journal.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Append));
    EXPECT_FALSE(file.readAll().contains("secret"));
    file.write("{\"unit\":4,\"op\":\"delete\",\"before\":{\"rno = 1 or 1\":1}}\n"
               "{\"unit\":4,\"op\":\"frobnicate\"}\n"
               "{\"unit\":4,\"op\":\"insert\",\"after\":{\"rno\":true}}\n"
               "not json\n"
               "{\"unit\":5,\"op\":\"insert\",\"after\":{\"rno\":");
    file.close();

    const JournalFile read = readJournal(journal.fileName());
    EXPECT_EQ(read.header.job, QStringLiteral("check"));
    EXPECT_EQ(read.header.started, kStarted);
    ASSERT_EQ(read.records.size(), 3u);
    EXPECT_EQ(read.records[0].unit, 1);
    EXPECT_EQ(read.records[0].line, 2);
    EXPECT_TRUE(read.records[0].before == row);
    EXPECT_TRUE(read.records[0].after == changed);
    EXPECT_FALSE(read.records[0].rolledBack);
    EXPECT_EQ(read.records[1].unit, 2);
    EXPECT_FALSE(read.records[1].before);
    EXPECT_TRUE(read.records[1].after == row);
    EXPECT_TRUE(read.records[1].rolledBack);
    EXPECT_EQ(read.records[2].unit, 3);
    EXPECT_FALSE(read.records[2].after);
    EXPECT_TRUE(read.records[2].before == changed);
    EXPECT_FALSE(read.records[2].rolledBack);
    std::vector<int> lines;
    for (const JournalFile::Unreadable& bad : read.unreadable)
        lines.push_back(bad.line);
    EXPECT_EQ(lines, std::vector<int>({6, 7, 8, 9, 10}));
    EXPECT_TRUE(read.unreadable.back().why.startsWith(QStringLiteral("기록 중에 끊긴 줄")));

    // A second run in the same second gets a file of its own, and is the newest.
    ChangeJournal second(dir.path(), {QStringLiteral("check"), QString(), kStarted, QStringLiteral("x.journal")});
    second.beginUnit();
    second.add({changed, row});
    second.writeUnit();
    EXPECT_EQ(second.fileName(), dir.filePath(QStringLiteral("20240305-140709_check-2.journal")));
    EXPECT_EQ(newestJournal(dir.path()), second.fileName());
    EXPECT_EQ(readJournal(second.fileName()).header.undoes, QStringLiteral("x.journal"));

    QFile other(dir.filePath(QStringLiteral("20240306-000000_check.journal")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("{\"something\":\"else\"}\n");
    other.close();
    EXPECT_THROW(readJournal(other.fileName()), Error);
    EXPECT_THROW(readJournal(dir.filePath(QStringLiteral("missing.journal"))), Error);
}

} // namespace
} // namespace ledora
