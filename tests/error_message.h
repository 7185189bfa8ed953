#pragma once

#include "core/error.h"

#include <functional>

namespace ledora::test {

// The message the operator would read, or "<no error>".
inline QString messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace ledora::test
