#pragma once

#include <QStringList>
#include <functional>
#include <string_view>
#include <unordered_set>

namespace ledora {

// The item codes taken for one customer, in the order first met. Equality is exact (case and
// blanks count); the set answers "seen before?" without walking the list.
class FirstMetCodes {
public:
    void clear()
    {
        seen_.clear();
    }

    // True when the code is new.
    bool take(const QString& code) { return seen_.insert(code).second; }

private:
    // A customer's deliveries bring every code up again and again: the standard library's byte hash
    // is several times cheaper here than Qt's seeded one.
    struct Hash {
        std::size_t operator()(const QString& code) const
        {
            return std::hash<std::u16string_view>()(
                std::u16string_view(reinterpret_cast<const char16_t*>(code.utf16()), static_cast<std::size_t>(code.size())));
        }
    };
    std::unordered_set<QString, Hash> seen_;
};

} // namespace ledora
