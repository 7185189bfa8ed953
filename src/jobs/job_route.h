#pragma once

#include <QString>

namespace ledora {

// How a job reaches the database. The statement route sends the statements a row at a time, as the
// trace of the jobs has always shown them; the set-based route makes the same changes with a few
// statements for many customers or groups at once, for a server far away across a network.
enum class JobRoute { Statements, SetBased };

// The route the environment variable LEDORA_ROUTE names ("statement", the default, or "set-based").
// Throws ledora::Error for any other value.
JobRoute jobRouteFromEnvironment();

} // namespace ledora
