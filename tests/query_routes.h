#pragma once

// The query object's behaviour, run on every provider route that works on this machine:
// each route's test file instantiates QueryRoute with its server address.

#include "qt_print.h"

#include "data/data_module.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace ledora::test {

struct Route {
    std::string name;
    std::function<QString(const QString& file)> server;
};

inline std::string routeName(const ::testing::TestParamInfo<Route>& info)
{
    return info.param.name;
}

// Printed parameters say the route, not the struct's bytes.
inline void PrintTo(const Route& route, std::ostream* os)
{
    *os << route.name;
}

class QueryRoute : public ::testing::TestWithParam<Route> {
protected:
    void SetUp() override;

    // Lines in, query opened.
    static void open(UniQuery& query, const QStringList& lines);
    static void exec(UniQuery& query, const QStringList& lines);
    static void setStatementLines(UniQuery& query, const QStringList& lines);

    QTemporaryDir dir;
    QString file;
    std::unique_ptr<TDataModule2> data;
    QStringList traced;
};

} // namespace ledora::test
