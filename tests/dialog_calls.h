#pragma once

#include "core/operator.h"

#include <QString>
#include <functional>

namespace ledora::test {

// The operator's dialogs handed to functions, for a test to see what would be shown; one left unset
// shows nothing, and a question unanswered is a no.
class DialogCalls : public Operator {
public:
    std::function<void(const QString& text, const QString& caption)> onError;
    std::function<void(const QString& text, const QString& caption)> onTell;
    std::function<bool(const QString& question, const QString& caption)> onAsk;

    void error(const QString& text, const QString& caption) override
    {
        if (onError)
            onError(text, caption);
    }
    void tell(const QString& text, const QString& caption) override
    {
        if (onTell)
            onTell(text, caption);
    }
    bool ask(const QString& question, const QString& caption) override { return onAsk && onAsk(question, caption); }
};

} // namespace ledora::test
