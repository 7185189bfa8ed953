#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <memory>

#include "data/statement.h"

namespace ledora {

class ResultSet;

// Sends one statement to the database, prepared once per shape with its values bound, and, when
// rows is given, reads its whole result. Throws DriverError with the driver's own text.
class StatementRunner {
public:
    struct DriverError {
        QString text;
    };

    virtual ~StatementRunner() = default;
    // The driver's own words for a Qt error: the database's text where it gives one.
    static QString driverText(const QSqlError& error);
    virtual void run(const Statement& statement, ResultSet* rows) = 0;

    // SQLite's library or the ODBC driver manager directly when Qt's SQLite or ODBC driver holds
    // the connection (the statement and its result are the same, without a Qt value for every
    // cell), else Qt's own reading. An ODBC statement is given the driver's query timeout of
    // timeoutSeconds (none for 0).
    static std::unique_ptr<StatementRunner> forDatabase(const QSqlDatabase& db, int timeoutSeconds);
};

} // namespace ledora
