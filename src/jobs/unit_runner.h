#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <optional>

namespace ledora {

class UniConnection;
class EventLog;
class UnitOfWork;
class ChangeJournal;

// Runs the work of one duplicate group or one customer as a unit of work. When the work fails,
// the unit is rolled back and one log entry says what was undone, so the log never claims a change
// the database lacks; then the error goes on to the operator as before.
class UnitRunner {
public:
    // Opens the unit, taking the write lock, when the work first needs it; later calls do nothing.
    // Work that never opens it changed nothing: no lock, no commit, no journal unit.
    class Opener {
    public:
        void open();
        bool opened() const { return unit_ != nullptr; }

    private:
        friend class UnitRunner;
        explicit Opener(UnitRunner& runner) : runner_(runner) {}
        UnitRunner& runner_;
        std::optional<UnitOfWork>* slot_ = nullptr;
        UnitOfWork* unit_ = nullptr;
    };
    using Work = std::function<void(Opener& unit)>;
    // The entry for an undone unit, given the error's message.
    using UndoneEntry = std::function<QString(const QString& why)>;
    // The entries for an undone unit that held several customers or groups; none when it claimed nothing yet.
    using UndoneEntries = std::function<QStringList(const QString& why)>;

    UnitRunner(UniConnection& connection, EventLog& log) : connection_(connection), log_(log) {}

    // The unit opens before the work starts.
    void run(const std::function<void()>& work, const UndoneEntry& undoneEntry,
             std::initializer_list<int*> committedCounts = {});
    // The work opens the unit at its first change. The counts given hold only committed work: what
    // the unit added to them goes when it rolls back.
    void runOpening(const Work& work, const UndoneEntry& undoneEntry, std::initializer_list<int*> committedCounts = {});
    void runBatch(const Work& work, const UndoneEntries& undoneEntries, std::initializer_list<int*> committedCounts = {});

    // Each unit's records go to the journal before the unit commits; none when null.
    void setJournal(ChangeJournal* journal) { journal_ = journal; }

private:
    UniConnection& connection_;
    EventLog& log_;
    ChangeJournal* journal_ = nullptr;
};

} // namespace ledora
