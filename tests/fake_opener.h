#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ledora::test {

// PATH is only a folder with the given xdg-open (none for an empty script) for the test's span; the
// script needs nothing from PATH.
class FakeOpener {
public:
    explicit FakeOpener(const QByteArray& script) : path_(qgetenv("PATH"))
    {
        EXPECT_TRUE(dir_.isValid());
        if (!script.isEmpty()) {
            QFile opener(dir_.filePath(QStringLiteral("xdg-open")));
            EXPECT_TRUE(opener.open(QIODevice::WriteOnly));
            opener.write("#!/bin/sh\nprintf '%s' \"$1\" > \"${0%/*}/argument\"\n" + script + "\n");
            opener.close();
            opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(dir_.path()));
    }
    ~FakeOpener() { qputenv("PATH", path_); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    QString file(const QString& name) const { return dir_.filePath(name); }
    QString read(const QString& name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QByteArray path_;
    QTemporaryDir dir_;
};

} // namespace ledora::test
