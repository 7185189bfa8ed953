#pragma once

#include <QString>
#include <QStringList>

namespace ledora {

struct DemoSiteOptions {
    int customers = 20;     // at least demoSiteMinimumCustomers()
    int deliveries = 2000;  // delivery records over all customers; at least demoSiteMinimumDeliveries()
    int seed = 1;
};

// The fixed cases (duplicate groups, deleted prices, odd codes and prices) need this many.
int demoSiteMinimumCustomers();
int demoSiteMinimumDeliveries();

// Writes a new SQLite site database to file: the same data for the same options. Refuses an
// existing file; a failed run leaves no file behind. Throws ledora::Error.
void createDemoSite(const QString& file, const DemoSiteOptions& options);

// The statements that make an empty site (as sql/site-schema.sqlite.sql) and one customer's
// delivery table with its indexes.
QStringList siteSchemaStatements();
QStringList deliveryTableStatements(const QString& customerCode);

} // namespace ledora
