/*
 * Builds the one connection and the five named queries, each query bound to that connection.
 */
#include "data/data_module.h"

// Null until start-up creates the module.
ledora::TDataModule2* DataModule2 = nullptr;

namespace ledora {

TDataModule2::TDataModule2()
    : UniConnection1(QStringLiteral("UniConnection1")),
      UniQuery1(QStringLiteral("UniQuery1"), UniConnection1),
      UniQuery2(QStringLiteral("UniQuery2"), UniConnection1),
      UniQuery3(QStringLiteral("UniQuery3"), UniConnection1),
      UniQuery4(QStringLiteral("UniQuery4"), UniConnection1),
      UniQuery11(QStringLiteral("UniQuery11"), UniConnection1)
{
}

} // namespace ledora
