#pragma once

#include <QString>

namespace ledora {

// The folder that stands for the fixed "C:\work": settings under 0-master, daily logs in it.
// Windows: C:\work. Elsewhere: $LEDORA_WORK_ROOT, else $HOME/work. setWorkRootOverride wins over both.
QString workRoot();
void setWorkRootOverride(const QString& dir);

// How to give the program its work root, as it was chosen here: a sentence for the message that
// names a missing one.
QString workRootHint();

} // namespace ledora
