#pragma once

#include "data/uni_connection.h"
#include "data/uni_query.h"

namespace ledora {

// The connection and the query objects with their fixed roles in the jobs.
class TDataModule2 {
public:
    TDataModule2();

    UniConnection UniConnection1;
    UniQuery UniQuery1;
    UniQuery UniQuery2;
    UniQuery UniQuery3;
    UniQuery UniQuery4;
    UniQuery UniQuery11;
};

} // namespace ledora

// Set by start-up; the handlers reach the database through it.
extern ledora::TDataModule2* DataModule2;
