#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace ledora {

class EventLog;
class AppendFile;

// One row of ledora as the journal keeps it: every column, names in lower case. A value is NULL
// (an invalid QVariant), text, a whole number (qlonglong) or another number (double).
struct JournalRow {
    QStringList columns;
    QVariantList values;

    QVariant value(const QString& column) const;
    // Equal columns, and values equal in kind and value.
    bool operator==(const JournalRow& other) const;

    // A row as the database gave it. Throws ledora::Error for a value the journal could not give back
    // exactly (a number that is not finite, a type other than text or number).
    static JournalRow fromDatabase(const QStringList& columns, const std::vector<QVariant>& values);
};

// What a run did to one row: an update has both rows, an insert only the row after, a delete only the
// row before.
struct JournalRecord {
    std::optional<JournalRow> before;
    std::optional<JournalRow> after;
    int unit = 0;  // the run's unit of work, from 1
    int line = 0;  // the record's line in the journal file, from 1 (0 while not written)
    // The unit's commit is marked: its changes are in the database.
    bool committed = false;
    // The run marked its unit as rolled back. Unless it is also marked committed, it may still have
    // committed: the error may have come after the server's commit (a connection lost at that moment).
    bool rolledBack = false;

    // The record that takes this one back.
    JournalRecord inverse() const { return JournalRecord{after, before}; }
};

struct JournalHeader {
    QString job;        // check, register, undo
    QString server;     // the server as the operator gave it
    QDateTime started;  // the run's start; names the file
    QString undoes;     // an undo: the file name of the journal it takes back
    QString site;       // what tells the database apart from every other (empty in older journals)
    QStringList columns;  // ledora's columns, as every record carries them (from the first record)
};

// The journal of one run that changes ledora: "yyyymmdd-hhmmss_JOB.journal" in the log's folder, a
// header line and one JSON object per changed row, in UTF-8. The file is made with the first unit
// that changes something; each unit's records reach the system before the unit commits, and a line
// after the commit marks the unit committed.
class ChangeJournal {
public:
    ChangeJournal(QString folder, JournalHeader header);
    ~ChangeJournal();
    ChangeJournal(const ChangeJournal&) = delete;
    ChangeJournal& operator=(const ChangeJournal&) = delete;

    void beginUnit();
    // An undo's unit: the unit of the journal it takes back, named in the commit mark.
    void setUndoing(int unit) { undoing_ = unit; }
    // Throws ledora::Error for a row whose columns are not those of the records before it.
    void add(JournalRecord record);
    // Writes the open unit's records, handed to the system (and synced to the disk at most a second
    // apart); on failure the file is cut back to what it held before and the error thrown, so the
    // unit must not commit.
    void writeUnit();
    // The unit committed: a line says so, when it wrote records.
    void unitCommitted();
    // The unit did not commit: its records are dropped, or marked when they were written already.
    void unitRolledBack();

    QString fileName() const { return fileName_; }  // empty until the first write
    int recordsWritten() const { return written_; }

    // The folder a log writes to: journals lie beside the daily log.
    static QString folderOf(const EventLog& log);

private:
    void create();
    void append(const QByteArray& bytes, bool sync);

    QString folder_;
    JournalHeader header_;
    std::unique_ptr<AppendFile> file_;
    QString fileName_;
    int unit_ = 0;
    int undoing_ = 0;
    bool unitWritten_ = false;
    bool headerWritten_ = false;
    std::vector<JournalRecord> pending_;
    int written_ = 0;
    QElapsedTimer lastSync_;
};

// A journal read back. Records come in file order.
struct JournalFile {
    struct Unreadable {
        int line = 0;
        QString why;
    };

    QString path;
    JournalHeader header;
    std::vector<JournalRecord> records;
    std::vector<Unreadable> unreadable;  // a line cut short (a crash while writing) or damaged
    // An undo: its committed units and the unit of the undone journal each took back.
    std::map<int, int> undid;

    QString fileName() const;
};

// The most a journal may hold; anything larger is no journal of this program.
constexpr qint64 kJournalMaxBytes = 256LL * 1024 * 1024;

// Throws ledora::Error when the file cannot be read, is no regular file of bounded size or is no
// journal of this program.
JournalFile readJournal(const QString& path);

// The journals in the folder, oldest run first (by the start time in their names, then the suffix
// of runs of the same second).
QStringList journalsIn(const QString& folder);

// The newest journal in the folder, or empty when there is none.
QString newestJournal(const QString& folder);

} // namespace ledora
