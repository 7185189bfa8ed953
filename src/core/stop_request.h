#pragma once

#include <atomic>

namespace ledora {

// The operator's wish that a running job stop after its current unit of work (one duplicate group,
// one customer). The window raises it; a job looks at it between units and ends cleanly, so what
// committed stays done and nothing is left half written.
class StopRequest {
public:
    void requestStop() { requested_ = true; }
    bool stopRequested() const { return requested_; }
    void clear() { requested_ = false; }

private:
    std::atomic_bool requested_ = false;
};

} // namespace ledora
