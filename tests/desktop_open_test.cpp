#include "fake_opener.h"
#include "ui/desktop_open.h"

#include <QFile>
#include <gtest/gtest.h>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <sys/stat.h>

namespace ledora {
namespace {

TEST(DesktopOpen, TrueOnlyWhenAnApplicationTookTheFile)
{
    using std::chrono::milliseconds;
    struct Case {
        const char* what;
        QByteArray script;  // empty: no xdg-open at all
        bool opened;
        milliseconds grace;  // ample where the opener ends by itself: the call returns when it does
    };
    const Case cases[] = {
        {"opener hands it on and ends", "exit 0", true, milliseconds(60000)},
        {"no application for the type", "exit 3", false, milliseconds(60000)},
        {"opener killed", "kill -9 $$", false, milliseconds(60000)},
        {"no xdg-open", QByteArray(), false, milliseconds(60000)},
        // A viewer kept in the foreground until the test lets it go.
        {"viewer in front", "read line < \"${0%/*}/release\"", true, milliseconds(300)},
    };
    const QString path = QStringLiteral("/tmp/결과 파일 (1).xlsx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::FakeOpener opener(c.script);
        const bool viewer = c.script.contains("release");
        if (viewer) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(opener.file(QStringLiteral("release"))).constData(), 0600), 0);
        }
        EXPECT_EQ(openWithDesktop(path, c.grace), c.opened);
        if (viewer) {
            QFile fifo(opener.file(QStringLiteral("release")));  // opens once the viewer reads
            ASSERT_TRUE(fifo.open(QIODevice::WriteOnly));
            fifo.write("go\n");
        }
        if (!c.script.isEmpty()) {
            EXPECT_EQ(opener.read(QStringLiteral("argument")), path);
        }
    }
}

} // namespace
} // namespace ledora

#endif
