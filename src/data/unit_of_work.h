#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace ledora {

class UniConnection;

// The changes of one duplicate group or one customer: they take the write lock on ledora when the
// unit begins and reach the database together at commit, or not at all. A unit left without
// commit (an error, a stop) is rolled back.
class UnitOfWork {
public:
    explicit UnitOfWork(UniConnection& connection);
    ~UnitOfWork();
    UnitOfWork(const UnitOfWork&) = delete;
    UnitOfWork& operator=(const UnitOfWork&) = delete;

    // Runs just before the commit, in order; a hook that throws keeps the unit from committing.
    void beforeCommit(std::function<void()> hook) { beforeCommit_.push_back(std::move(hook)); }

    void commit();
    // Rolls back now; the destructor then has nothing left to do. Never throws.
    void rollback() noexcept;
    bool open() const { return open_; }

private:
    UniConnection& connection_;
    bool open_ = false;
    std::vector<std::function<void()>> beforeCommit_;
};

} // namespace ledora
