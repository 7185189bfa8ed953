#pragma once

#include "core/operator.h"

#include <cstdio>

namespace ledora {

// The operator on the console: errors, notices and questions as lines on one stream (stderr, so
// standard output keeps only what a command reports). Nobody may be there to answer a question, as
// when a scheduler runs the command, so every question is answered no, the safe answer of each.
class ConsoleOperator : public Operator {
public:
    explicit ConsoleOperator(std::FILE* out = stderr) : out_(out) {}

    void error(const QString& text, const QString& caption = {}) override;
    void tell(const QString& text, const QString& caption = {}) override;
    bool ask(const QString& question, const QString& caption = {}) override;

private:
    void line(const QString& text) const;

    std::FILE* out_;
};

} // namespace ledora
