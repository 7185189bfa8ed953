/*
 * Runs the program as a child process against a temporary work root to test its history listing,
 * undo by run number, and pruning of old journals. The fixture adds --work-root to every command,
 * parses the listing's text columns into Row values, and can write by hand a journal in the format
 * the program reads. One test builds a demo database, runs check and register, and follows the run
 * numbers and undone flags through two undos. The other plants old and new journals, look-alike
 * files, a folder and a symbolic link, then prunes and checks exactly what is left.
 */
#include "program_run.h"
#include "site_db.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ledora {
namespace {

using test::Outcome;
using test::runProgram;

class History : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // args is taken by value so << appends to the copy; every run targets this fixture's folder.
    Outcome run(QStringList args) const { return runProgram(args << QStringLiteral("--work-root") << dir.path()); }

    // The listing's rows: number, job and whether undos took the run back.
    struct Row {
        QString number, job, undone, file;
        bool operator==(const Row&) const = default;
    };
    QList<Row> listed(const QStringList& more = {}) const
    {
        const Outcome outcome = run(QStringList{QStringLiteral("history")} + more);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        QList<Row> rows;
        // The first two lines are the header and are skipped. Cells are split on runs of two
        // spaces, so single spaces inside a cell survive.
        for (const QString& line : outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2)) {
            const QStringList cells = line.split(QStringLiteral("  "), Qt::SkipEmptyParts);
            // A line with fewer than 8 cells is taken as an unreadable journal: job becomes "?"
            // and file is the line's last cell.
            if (cells.size() < 8)
                rows << Row{cells.value(0).trimmed(), QStringLiteral("?"), QString(), cells.last().trimmed()};
            else
                rows << Row{cells[0].trimmed(), cells[2].trimmed(), cells[6].trimmed(), cells[7].trimmed()};
        }
        return rows;
    }
    // A journal of this program with one committed update, as an older run left it.
    void writeJournal(const QString& name, const QDateTime& started, const QString& server) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Header line with version 2, job, start time, server, site and columns, then one update
        // unit and its committed marker. Pruning goes by this start time, not by the stamp in the
        // file name.
        file.write(QStringLiteral("{\"journal\":\"ledora_autosave\",\"version\":2,\"job\":\"check\",\"started\":\"%1\","
                                  "\"server\":\"%2\",\"site\":\"s\",\"columns\":[\"rno\",\"ocode\",\"code\"]}\n")
                       .arg(started.toString(Qt::ISODate), server)
                       .toUtf8());
        file.write("{\"unit\":1,\"op\":\"update\",\"before\":{\"rno\":1,\"ocode\":\"1\",\"code\":\"A\"},"
                   "\"after\":{\"rno\":2,\"ocode\":\"1\",\"code\":\"A\"}}\n{\"unit\":1,\"op\":\"committed\"}\n");
    }
    QByteArray contentOf(const QString& name) const
    {
        QFile file(path(name));
        // "(none)" keeps a missing file apart from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    QTemporaryDir dir;
};

// The runs newest first, numbered oldest first so that a new run changes no number; undo takes a
// number; what later undos took back shows.
TEST_F(History, ListsTheRunsAndUndoTakesTheirNumbers)
{
    // The settings file names the server the jobs use; demo-site then fills that database.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("0-master")));
    {
        QFile settings(path(QStringLiteral("0-master/setting.inf")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("sqlite:site.db/");
    }
    ASSERT_EQ(runProgram({QStringLiteral("demo-site"), path(QStringLiteral("site.db"))}).exitCode, 0);
    // Reads the whole ledora table sorted on all 12 columns, so two states compare whatever the
    // row order.
    const auto ledora = [&] {
        return test::rowsOnFile(path(QStringLiteral("site.db")),
                                QStringLiteral("select * from ledora order by 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12"));
    };
    const Outcome empty = run({QStringLiteral("history")});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_TRUE(empty.out.startsWith(QLatin1String("no runs in"))) << empty.out.toStdString();

    const QStringList demo = ledora();
    ASSERT_EQ(run({QStringLiteral("check")}).exitCode, 0);
    const QStringList checked = ledora();
    ASSERT_EQ(run({QStringLiteral("register")}).exitCode, 0);
    const QList<Row> two = listed();
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ((QStringList{two[0].number, two[0].job, two[0].undone}), (QStringList{"2", "register", "no"}));
    EXPECT_EQ((QStringList{two[1].number, two[1].job, two[1].undone}), (QStringList{"1", "check", "no"}));
    EXPECT_TRUE(two[0].file.endsWith(QLatin1String("_register.journal")));

    // Undoing run 2 restores the table to its state after check; the undo becomes run 3 and marks
    // run 2 as undone.
    const Outcome undone = run({QStringLiteral("undo"), QStringLiteral("2")});
    EXPECT_EQ(undone.exitCode, 0) << undone.err.toStdString();
    EXPECT_TRUE(ledora() == checked);
    const QList<Row> three = listed();
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ((QStringList{three[0].number, three[0].job}), (QStringList{"3", "undo of #2"}));
    EXPECT_EQ(three[1].undone, "yes");
    EXPECT_EQ(three[2].undone, "no");

    // Undoing run 1 as well returns the table to the demo state.
    EXPECT_EQ(run({QStringLiteral("undo"), QStringLiteral("1")}).exitCode, 0);
    EXPECT_TRUE(ledora() == demo);
    const Outcome missing = run({QStringLiteral("undo"), QStringLiteral("9")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("9번 작업이 없습니다"))) << missing.err.toStdString();

    // Only the runs of a server when asked; a file named like a journal but no journal is listed as such.
    EXPECT_EQ(listed({QStringLiteral("--server"), QStringLiteral("sqlite:site.db")}).size(), 4);
    const Outcome other
        = run({QStringLiteral("history"), QStringLiteral("--server"), QStringLiteral("sqlite:other.db")});
    EXPECT_TRUE(other.out.startsWith(QLatin1String("no runs in"))) << other.out.toStdString();
    {
        // Its far-later stamp puts it first in the listing even though its content is no journal.
        QFile damaged(path(QStringLiteral("29991231-000000_check.journal")));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("not a journal\n");
    }
    const QList<Row> withDamaged = listed();
    ASSERT_EQ(withDamaged.size(), 5);
    EXPECT_EQ(withDamaged[0].job, "?");
    EXPECT_TRUE(withDamaged[0].file.contains(QLatin1String("(unreadable:"))) << withDamaged[0].file.toStdString();
}

// Pruning removes journals of this program whose runs are older than asked, and nothing else: not a
// newer journal, not a file or folder merely named like one, not a link (nor what it points to).
TEST_F(History, PruningRemovesOnlyOldJournalsOfThisProgram)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The stamps in the names are all far in the past; the start times inside differ: 40 days back
    // for a.db and b.db, 10 days back for this one.
    writeJournal(QStringLiteral("20200101-100000_check.journal"), now.addDays(-40), QStringLiteral("sqlite:a.db"));
    writeJournal(QStringLiteral("20200102-100000_check.journal"), now.addDays(-40), QStringLiteral("sqlite:b.db"));
    writeJournal(QStringLiteral("20200103-100000_check.journal"), now.addDays(-10), QStringLiteral("sqlite:a.db"));
    {
        QFile named(path(QStringLiteral("20200104-100000_check.journal")));
        ASSERT_TRUE(named.open(QIODevice::WriteOnly));
        named.write("the operator's own file\n");
        QFile notes(path(QStringLiteral("notes.txt")));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("notes\n");
    }
    // A folder named like a journal must survive pruning.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("20200105-100000_check.journal")));
    // An old journal kept elsewhere, reached through a link named like a journal.
    QTemporaryDir elsewhere;
    const QString kept = elsewhere.filePath(QStringLiteral("20200106-100000_check.journal"));
    // A copy of an old a.db journal is kept outside and linked under a journal's name; pruning
    // must keep both the link and its target.
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("20200101-100000_check.journal")), kept));
    ASSERT_TRUE(QFile::link(kept, path(QStringLiteral("20200106-100000_check.journal"))));
    const QByteArray keptBytes = contentOf(QStringLiteral("20200101-100000_check.journal"));

    // --server narrows the pruning as it does the listing.
    const Outcome onA = run({QStringLiteral("history"), QStringLiteral("--prune-days"), QStringLiteral("30"),
                             QStringLiteral("--server"), QStringLiteral("sqlite:a.db")});
    EXPECT_EQ(onA.exitCode, 0) << onA.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("20200101-100000_check.journal"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("20200102-100000_check.journal"))));

    const Outcome all = run({QStringLiteral("history"), QStringLiteral("--prune-days"), QStringLiteral("30")});
    EXPECT_EQ(all.exitCode, 0) << all.err.toStdString();
    // Each removed path is reported after "removed: ".
    EXPECT_TRUE(all.out.contains(QLatin1String("removed: ") + path(QStringLiteral("20200102-100000_check.journal"))))
        << all.out.toStdString();
    const QStringList left
        = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left,
              (QStringList{"20200103-100000_check.journal", "20200104-100000_check.journal",
                           "20200105-100000_check.journal", "20200106-100000_check.journal", "notes.txt"}));
    EXPECT_EQ(contentOf(QStringLiteral("20200104-100000_check.journal")), "the operator's own file\n");
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("20200106-100000_check.journal"))).isSymLink());
    QFile target(kept);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    // The linked target keeps its bytes, so pruning did not write through the link.
    EXPECT_EQ(target.readAll(), keptBytes);
}

} // namespace
} // namespace ledora
