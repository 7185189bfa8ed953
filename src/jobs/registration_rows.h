#pragma once

#include "data/statement.h"
#include "jobs/highest_price.h"

#include <QString>
#include <vector>

namespace ledora {

class UniQuery;

// One customer of the registration, as the customer master gives it.
struct RegistrationCustomer {
    QString ocode_temp;
    QString oname_temp;
    QString deliveryTable;  // the part of the delivery table's name after "OH"
};

// An item's texts from the item master; all empty when it has no row of kind G for the code.
struct ItemTexts {
    QString name_t, tsize_t, company_t, detailsize_t;

    // The texts of the query's current item-master row.
    static ItemTexts of(const UniQuery& query);
};

// The columns a registration fills, in the order its values come.
inline const QString kRegistrationColumns =
    QStringLiteral("rno,ocode,code,cost,name,Tsize,company,vat,detailsize,visible,ADDITEM,ADDITEMDAY");

// The log entry written for a registration.
QString registrationEntry(const RegistrationCustomer& customer, const QString& code_temp, const ItemTexts& item,
                          const HighestPrice& best);

// The values of the new price row, one per column of kRegistrationColumns.
std::vector<SqlValue> registrationValues(qint32 rno, const RegistrationCustomer& customer, const QString& code_temp,
                                         const HighestPrice& best, const ItemTexts& item, const QString& day);

// The entry that says a customer's registrations were all undone, and why.
QString registrationUndoneEntry(const RegistrationCustomer& customer, const QString& why);

// "(v1,v2,...)"
Statement valueList(const std::vector<SqlValue>& values);

// "(column in (...) or column in (...))": the texts compared as the jobs compare codes, in lists
// short enough for every engine (Oracle takes at most 1,000 in one list).
Statement inLists(const QString& column, const std::vector<QString>& texts);

} // namespace ledora
