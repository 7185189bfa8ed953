#pragma once

#include <QSet>
#include <QStringList>

namespace ledora {

// The item codes taken for one customer, in the order first met. Equality is exact (case and
// blanks count); the set answers "seen before?" without walking the list.
class FirstMetCodes {
public:
    void clear()
    {
        codes_.clear();
        seen_.clear();
    }

    // True when the code is new and has just been appended.
    bool take(const QString& code)
    {
        if (seen_.contains(code))
            return false;
        seen_.insert(code);
        codes_.append(code);
        return true;
    }

private:
    QStringList codes_;
    QSet<QString> seen_;
};

} // namespace ledora
