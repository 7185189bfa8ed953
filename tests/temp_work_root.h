#pragma once

#include "core/work_root.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ledora::test {

// A temporary folder standing as the work root for one test; the override ends with it, however
// the test ends.
class TempWorkRoot {
public:
    TempWorkRoot()
    {
        EXPECT_TRUE(dir_.isValid());
        setWorkRootOverride(dir_.path());
    }
    ~TempWorkRoot() { setWorkRootOverride(QString()); }
    TempWorkRoot(const TempWorkRoot&) = delete;
    TempWorkRoot& operator=(const TempWorkRoot&) = delete;

    QString path() const { return dir_.path(); }

    // <root>/0-master/NAME with these bytes.
    void writeSettings(const QByteArray& bytes, const QString& name = QStringLiteral("setting.inf")) const
    {
        QDir().mkpath(path() + QStringLiteral("/0-master"));
        QFile f(path() + QStringLiteral("/0-master/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private:
    QTemporaryDir dir_;
};

} // namespace ledora::test
