#pragma once

#include <QString>
#include <functional>
#include <initializer_list>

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
    using Work = std::function<void(UnitOfWork& unit)>;
    // The entry for an undone unit, given the error's message.
    using UndoneEntry = std::function<QString(const QString& why)>;

    UnitRunner(UniConnection& connection, EventLog& log) : connection_(connection), log_(log) {}

    // The counts given hold only committed work: what the unit added to them goes when it rolls back.
    void run(const Work& work, const UndoneEntry& undoneEntry, std::initializer_list<int*> committedCounts = {});

    // Each unit's records go to the journal before the unit commits; none when null.
    void setJournal(ChangeJournal* journal) { journal_ = journal; }

private:
    UniConnection& connection_;
    EventLog& log_;
    ChangeJournal* journal_ = nullptr;
};

} // namespace ledora
