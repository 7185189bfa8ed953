/*
 * Brackets one unit of work on a connection: it begins on construction, commits after running its
 * hooks in order, and otherwise rolls back exactly once.
 */
#include "data/unit_of_work.h"

#include "data/uni_connection.h"

namespace ledora {

UnitOfWork::UnitOfWork(UniConnection& connection) : connection_(connection)
{
    connection_.beginUnit();
    open_ = true;
}

UnitOfWork::~UnitOfWork()
{
    rollback();
}

void UnitOfWork::commit()
{
    for (const auto& hook : beforeCommit_)
        hook();
    connection_.commitUnit();
    // This is reached only after every hook and commitUnit have returned, so if any of them
    // throws, the unit stays open and the destructor rolls it back.
    open_ = false;
}

void UnitOfWork::rollback() noexcept
{
    if (!open_)
        return;
    open_ = false;
    connection_.rollbackUnit();
}

} // namespace ledora
