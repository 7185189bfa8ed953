/*
 * Draws record numbers from the sequence LEDORA_rno on the shared query UniQuery11, using the
 * statement the connection's dialect builds. One draw goes into the global LEDORA_rno1; a batch
 * comes back as a sorted vector. Both reject a NULL, a value beyond 32 bits and a value below 1
 * with an error from failedDraw. recordNumberInUse builds, on the same query, the error for a
 * drawn number that ledora already holds.
 */
#include "data/record_number.h"

#include "core/error.h"
#include "data/data_module.h"
#include "data/sql_dialect.h"

#include <algorithm>

// Reset to 0 at the start of every single draw, so a failed draw leaves 0 rather than the previous
// number.
qint32 LEDORA_rno1 = 0;

namespace ledora {

namespace {

// Puts every reason behind the same message that names the sequence.
Error failedDraw(const QString& why)
{
    return Error(QStringLiteral("시퀀스 LEDORA_rno에서 새 레코드 번호를 받지 못했습니다: %1").arg(why));
}

} // namespace

void LEDORA_sequence(TDataModule2& data)
{
    LEDORA_rno1 = 0;
    UniQuery& query = data.UniQuery11;
    query.Close();
    query.SQL.Clear();
    // On SQLite the dialect sends two statements, an update that steps the value and then a
    // select. The alias mDATA is the column read back.
    query.SQL.Add(data.UniConnection1.dialect().sequenceDraw(QStringLiteral("LEDORA_rno"), QStringLiteral("mDATA")));
    query.Open();
    const UniField value = query.FieldByName(QStringLiteral("mDATA"));
    // An empty result and a NULL value are the same failure.
    if (query.Eof() || value.IsNull())
        throw failedDraw(QStringLiteral("값이 없습니다 (NULL)"));
    qint32 number = 0;
    try {
        // AsInteger throws when the value does not fit. The error is raised again with the value's
        // text added.
        number = value.AsInteger();
    } catch (const Error& e) {
        throw failedDraw(QStringLiteral("'%1'은 32비트 정수가 아닙니다 (%2)").arg(value.AsString(), e.message()));
    }
    if (number <= 0)
        throw failedDraw(QStringLiteral("%1은 레코드 번호로 쓸 수 없습니다 (1 이상이어야 합니다)").arg(number));
    LEDORA_rno1 = number;
}

std::vector<qint32> drawRecordNumbers(TDataModule2& data, int count)
{
    std::vector<qint32> numbers;
    // A count of 0 or below returns an empty vector without touching the query.
    if (count <= 0)
        return numbers;
    UniQuery& query = data.UniQuery11;
    query.Close();
    query.SQL.Clear();
    query.SQL.Add(data.UniConnection1.dialect().sequenceDraws(QStringLiteral("LEDORA_rno"), QStringLiteral("mDATA"), count));
    for (query.Open(); !query.Eof(); query.Next()) {
        const UniField value = query.FieldByName(QStringLiteral("mDATA"));
        if (value.IsNull())
            throw failedDraw(QStringLiteral("값이 없습니다 (NULL)"));
        qint32 number = 0;
        try {
            number = value.AsInteger();
        } catch (const Error& e) {
            throw failedDraw(QStringLiteral("'%1'은 32비트 정수가 아닙니다 (%2)").arg(value.AsString(), e.message()));
        }
        if (number <= 0)
            throw failedDraw(QStringLiteral("%1은 레코드 번호로 쓸 수 없습니다 (1 이상이어야 합니다)").arg(number));
        numbers.push_back(number);
    }
    // A row count other than count fails; for example, asking for 3 and getting 2 rows.
    if (numbers.size() != static_cast<std::size_t>(count))
        throw failedDraw(QStringLiteral("번호 %1개를 받으려 했으나 %2개가 왔습니다").arg(count).arg(numbers.size()));
    // Handed out in the order drawn one at a time would give them.
    std::sort(numbers.begin(), numbers.end());
    // After the sort, equal numbers sit side by side, so {7,5,7} becomes {5,7,7} and is caught
    // here.
    if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end())
        throw failedDraw(QStringLiteral("같은 번호가 두 번 왔습니다"));
    return numbers;
}

// Returns the error without throwing it, and leaves the throw to the caller. The highest rno is
// read as text, so an empty ledora gives an empty text.
Error recordNumberInUse(TDataModule2& data, qint32 number)
{
    UniQuery& query = data.UniQuery11;
    query.SQL.Clear();
    query.SQL.Add(QStringLiteral("select max(rno) as mx from ") + Statement::table(Act::Read, QStringLiteral("ledora")));
    query.Open();
    return Error(QStringLiteral("시퀀스 LEDORA_rno가 준 번호 %1은 ledora에서 이미 쓰고 있습니다: 시퀀스가 쓰이는 번호보다 "
                                "뒤처져 있습니다. 시퀀스를 가장 큰 rno(%2) 뒤로 옮긴 뒤 다시 실행하십시오. 이 단위의 "
                                "변경은 저장하지 않았습니다.")
                     .arg(number)
                     .arg(query.FieldByName(QStringLiteral("mx")).AsString()));
}

} // namespace ledora
