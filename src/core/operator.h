#pragma once

#include <QString>

namespace ledora {

// Where the program shows the operator something and hears an answer: message boxes over the window,
// or the console. The rooms below the window reach the operator through this alone, so they never
// know which of the two they talk to. An empty caption is the program's own.
class Operator {
public:
    virtual ~Operator() = default;

    // Something went wrong or cannot be done; the error icon.
    virtual void error(const QString& text, const QString& caption = {}) = 0;
    // A notice to read; the information icon.
    virtual void tell(const QString& text, const QString& caption = {}) = 0;
    // A yes-or-no question; true is yes, and no is what a key press alone gives.
    virtual bool ask(const QString& question, const QString& caption = {}) = 0;
};

} // namespace ledora
