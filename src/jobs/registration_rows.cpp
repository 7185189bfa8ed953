/*
 * Builds what a price registration writes and reads by: the four item texts taken from an
 * item-master row, the log entry and the twelve insert values of a new ledora price row, the entry
 * that reports a customer's registrations undone, and parenthesised value lists for SQL IN
 * conditions. registrationValues follows the column order of kRegistrationColumns. inLists splits
 * a long code list into several IN lists joined by "or", each built by valueList.
 */
#include "jobs/registration_rows.h"

#include "data/sql_text.h"
#include "data/uni_query.h"

namespace ledora {

ItemTexts ItemTexts::of(const UniQuery& query)
{
    // The four texts come in the member order name_t, tsize_t, company_t, detailsize_t, which the
    // brace initialisation depends on.
    return {query.FieldText(QLatin1StringView("name")), query.FieldText(QLatin1StringView("Tsize")),
            query.FieldText(QLatin1StringView("company")), query.FieldText(QLatin1StringView("detailsize"))};
}

QString registrationEntry(const RegistrationCustomer& customer, const QString& code_temp, const ItemTexts& item,
                          const HighestPrice& best)
{
    // The entry shows the prices in the locale's form; the statement carries them as numbers.
    return customer.ocode_temp + QStringLiteral(",") + customer.oname_temp + QStringLiteral("<code insert>") + code_temp
        + QStringLiteral(",gname->") + item.name_t + QStringLiteral(",size->") + item.tsize_t
        + QStringLiteral(",company->") + item.company_t + QStringLiteral(",detailsize->") + item.detailsize_t
        + QStringLiteral(",cost->") + floatText(best.cost) + QStringLiteral(",vat->") + floatText(best.vat);
}

std::vector<SqlValue> registrationValues(qint32 rno, const RegistrationCustomer& customer, const QString& code_temp,
                                         const HighestPrice& best, const ItemTexts& item, const QString& day)
{
    // One value per column of kRegistrationColumns, in the same order. visible is always "T",
    // ADDITEM always "1", and ADDITEMDAY takes the day passed in. cost and vat go as real values
    // with quoted() applied.
    return {SqlValue::integer(rno),         SqlValue::text(customer.ocode_temp), SqlValue::text(code_temp),
            SqlValue::real(best.cost).quoted(), SqlValue::text(item.name_t),     SqlValue::text(item.tsize_t),
            SqlValue::text(item.company_t), SqlValue::real(best.vat).quoted(),   SqlValue::text(item.detailsize_t),
            SqlValue::text(QStringLiteral("T")), SqlValue::text(QStringLiteral("1")), SqlValue::text(day)};
}

Statement valueList(const std::vector<SqlValue>& values)
{
    // The separator starts empty, so the first value gets no comma. Three values give "(a,b,c)";
    // an empty vector gives "()".
    Statement list = QStringLiteral("(");
    QString separator;
    for (const SqlValue& value : values) {
        list += separator;
        list += value;
        separator = QStringLiteral(",");
    }
    return list + QStringLiteral(")");
}

QString registrationUndoneEntry(const RegistrationCustomer& customer, const QString& why)
{
    // simplified() turns any line breaks and runs of spaces in the reason into single spaces, so
    // the reason stays on the entry's one line.
    return customer.ocode_temp + QStringLiteral(",") + customer.oname_temp
        + QStringLiteral("<등록 되돌림>이 거래선의 등록을 모두 되돌렸습니다. 다음 실행에서 다시 등록합니다. 사유->")
        + why.simplified();
}

Statement inLists(const QString& column, const std::vector<QString>& texts)
{
    // With 500 per list, 1,200 texts give "(code in (…500…) or code in (…500…) or code in
    // (…200…))". No texts give "()".
    constexpr std::size_t kListMax = 500;
    Statement lists = QStringLiteral("(");
    for (std::size_t first = 0; first < texts.size(); first += kListMax) {
        if (first > 0)
            lists += QStringLiteral(" or ");
        std::vector<SqlValue> values;
        for (std::size_t i = first; i < texts.size() && i < first + kListMax; ++i)
            values.push_back(compared(texts[i]));
        lists += column + QStringLiteral(" in ") + valueList(values);
    }
    return lists + QStringLiteral(")");
}

} // namespace ledora
