#include "jobs/unit_runner.h"

#include "core/error.h"
#include "data/unit_of_work.h"

#include <optional>
#include "report/event_log.h"

namespace ledora {

void UnitRunner::run(const Work& work, const UndoneEntry& undoneEntry)
{
    std::optional<UnitOfWork> unit;
    try {
        unit.emplace(connection_);
        work(*unit);
        unit->commit();
    } catch (const std::exception& failure) {
        // Nothing was begun when the lock itself was refused: there is nothing to undo or report.
        if (!unit)
            throw;
        unit->rollback();
        ++undone_;
        const QString why = messageOf(failure);
        try {
            event_data = undoneEntry(why);
            log_.save(event_data);
        } catch (const std::exception& logFailure) {
            throw Error(why + QStringLiteral(" (되돌린 내용을 로그에 남기지 못했습니다: %1)")
                                  .arg(messageOf(logFailure)));
        }
        throw;
    }
}

} // namespace ledora
