#pragma once

#include <atomic>
#include <functional>

namespace ledora {

// The operator's wish that a running job stop after its current unit of work (one duplicate group,
// one customer). The window raises it; a job looks at it between units and ends cleanly, so what
// committed stays done and nothing is left half written.
class StopRequest {
public:
    using Question = std::function<bool()>;

    void requestStop() { requested_ = true; }
    // The question is put the next time the job looks, so between units, with no lock held; a yes
    // raises the request.
    void askBetweenUnits(Question question) { question_ = std::move(question); }
    bool questionPending() const { return static_cast<bool>(question_); }

    bool stopRequested() const
    {
        if (question_) {
            const Question question = std::move(question_);
            question_ = nullptr;
            if (question())
                requested_ = true;
        }
        return requested_;
    }
    void clear()
    {
        requested_ = false;
        question_ = nullptr;
    }

private:
    mutable std::atomic_bool requested_ = false;
    mutable Question question_;
};

} // namespace ledora
