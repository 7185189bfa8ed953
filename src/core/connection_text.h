#pragma once

#include <QString>

namespace ledora {

// A connection text as it may be shown: the value of every PWD= or PASSWORD= attribute replaced by
// "***", a braced value ({se;cret}) as a whole.
QString maskedConnectionText(const QString& text);

} // namespace ledora
