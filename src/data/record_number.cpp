#include "data/record_number.h"

#include "data/data_module.h"

qint32 LEDORA_rno1 = 0;

namespace ledora {

void LEDORA_sequence(TDataModule2& data)
{
    LEDORA_rno1 = 0;
    UniQuery& query = data.UniQuery11;
    query.Close();
    query.SQL.Clear();
    query.SQL.Add(QStringLiteral("select LEDORA_rno.nextval mDATA from DUAL"));
    query.Open();
    LEDORA_rno1 = query.FieldByName(QStringLiteral("mDATA")).AsInteger();
}

} // namespace ledora
