/*
 * Tests reading the settings file in the work root's 0-master folder. `parseSettingsFields` turns
 * raw bytes into slash-ended fields. `readSettingsHost` returns the first field and stores later
 * ones in the global `server_data` table. `readSettingsFile` refuses a path that is missing, is a
 * folder, or is not a regular file of at most 64 KiB, with a Korean message naming the path. Each
 * fixture test runs on its own `TempWorkRoot` and starts from a cleared `server_data`.
 */
#include "core/error.h"
#include "core/work_root.h"
#include "error_message.h"
#include "temp_work_root.h"
#include "core/settings_file.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cctype>
#include <gtest/gtest.h>
#include <functional>
#include <sys/stat.h>

using ledora::parseSettingsFields;

namespace {

// One parse case: a name that also becomes the gtest parameter name, the raw file bytes, and the
// fields expected from them.
struct ParseCase {
    const char* name;
    QByteArray bytes;
    QStringList fields;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SettingsParse, BytesGiveFields)
{
    EXPECT_EQ(parseSettingsFields(GetParam().bytes), GetParam().fields) << GetParam().name;
}

// "서버" in windows-949
const QByteArray kServerCp949("\xbc\xad\xb9\xf6");

// The cases show these rules. A field ends only at '/', so a trailing piece without one is
// dropped. CR and LF are removed without ending a field. Byte 0x1A ends the data. Bytes decode as
// the Korean ANSI code page, and at most ten fields are kept.
INSTANTIATE_TEST_SUITE_P(
    Formats, SettingsParse,
    ::testing::Values(
        ParseCase{"last piece dropped", "A/B/C", {"A", "B"}},
        ParseCase{"two lines", "A/\r\nB/\r\n", {"A", "B"}},
        ParseCase{"field runs over a line end", "AB\r\nC/", {"ABC"}},
        ParseCase{"empty first field", "/A/", {"", "A"}},
        ParseCase{"empty file", "", {}},
        ParseCase{"no slash at all", "host\r\n", {}},
        ParseCase{"blanks kept", " A /", {" A "}},
        ParseCase{"LF line end", "A/\n", {"A"}},
        ParseCase{"no line end", "A/", {"A"}},
        ParseCase{"lone CR dropped", "A\rB/", {"AB"}},
        ParseCase{"0x1A ends the data", QByteArray("A/\x1a" "B/C/", 7), {"A"}},
        ParseCase{"Korean in the ANSI code page", kServerCp949 + "/", {QStringLiteral("서버")}},
        // The mark's bytes pair up as double-byte characters, the last one taking the "A" as its trail byte.
        ParseCase{"byte-order mark is text", "\xef\xbb\xbf" "A/", {QString::fromUtf16(u"\u7664\uD49E")}},
        ParseCase{"eleventh field ignored", "1/2/3/4/5/6/7/8/9/10/11/12/",
                  {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}}),
    [](const ::testing::TestParamInfo<ParseCase>& param) {
        // gtest accepts only letters, digits and underscores in parameter names, so every other
        // character of the case name, spaces included, becomes '_'.
        std::string name = param.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

class SettingsFileTest : public ::testing::Test {
protected:
    // `server_data` is global and outlives each test; clearing it keeps a value stored by an
    // earlier test from making a later check pass.
    void SetUp() override
    {
        for (auto& row : server_data)
            row = {};
    }

    ledora::test::TempWorkRoot root;
};

TEST_F(SettingsFileTest, UpperCaseNameIsFoundAndFieldsStored)
{
    // The file is written under an upper-case name, so the lookup must not depend on the name's
    // case.
    root.writeSettings("sqlite:site.db/second/", "SETTING.INF");
    EXPECT_EQ(ledora::readSettingsHost(), "sqlite:site.db");
    // The second field lands in `server_data[2][1]`; with no third field, `server_data[3][1]`
    // stays empty.
    EXPECT_EQ(server_data[2][1], "second");
    EXPECT_TRUE(server_data[3][1].isEmpty());
}

TEST_F(SettingsFileTest, MissingFileFolderOrFolderEntryNamesThePath)
{
    // Each failure must name the 0-master folder and leave `server_data` untouched.
    const auto expectError = [&] {
        try {
            ledora::readSettingsHost();
            FAIL() << "no error";
        } catch (const ledora::Error& e) {
            EXPECT_TRUE(e.message().contains("0-master")) << e.message().toStdString();
        }
        EXPECT_TRUE(server_data[1][1].isEmpty());
    };
    expectError();                      // no folder
    // Each step builds the path one step further, so the order matters: first no folder, then the
    // folder without the file, then a folder standing where the file should be.
    QDir().mkpath(root.path() + "/0-master");
    expectError();                      // no file
    QDir().mkpath(root.path() + "/0-master/setting.inf");
    expectError();                      // a folder under that name
}

// What the operator reads names what is missing, where, and for a missing work root how to give one.
TEST_F(SettingsFileTest, MessagesNameWhatIsMissingWhereAndHowToMendIt)
{
    const QString master = QDir::toNativeSeparators(root.path() + "/0-master");
    const QString missingRoot = QDir::toNativeSeparators(root.path() + "/no-such-root");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QStringList expected;
    };
    const Case cases[] = {
        {"work root missing, given by --work-root",
         [&] { ledora::setWorkRootOverride(root.path() + "/no-such-root"); },
         {"설정 파일을 읽을 수 없습니다. 작업 폴더가 없습니다: " + missingRoot, "--work-root"}},
#ifndef Q_OS_WIN
        {"work root missing, given by the environment",
         [&] {
             ledora::setWorkRootOverride(QString());
             qputenv("LEDORA_WORK_ROOT", QFile::encodeName(root.path() + "/no-such-root"));
         },
         {"작업 폴더가 없습니다: " + missingRoot, "환경 변수 LEDORA_WORK_ROOT"}},
#endif
        {"settings folder missing", [] {}, {"설정 폴더가 없습니다: " + master, "0-master 폴더를 만들고"}},
        {"settings file missing", [&] { QDir().mkpath(root.path() + "/0-master"); },
         {"설정 파일이 없습니다: " + QDir::toNativeSeparators(root.path() + "/0-master/setting.inf")}},
        {"a folder in its place", [&] { QDir().mkpath(root.path() + "/0-master/Setting.inf"); },
         {"설정 파일 자리에 폴더가 있습니다: " + QDir::toNativeSeparators(root.path() + "/0-master/Setting.inf")}},
    };
    // The environment variable is saved, set or unset, so the guard can restore exactly the state
    // it had before any case changed it.
    const bool environmentSet = qEnvironmentVariableIsSet("LEDORA_WORK_ROOT");
    const QByteArray environment = qgetenv("LEDORA_WORK_ROOT");
    const auto restore = qScopeGuard([&] {
        ledora::setWorkRootOverride(root.path());
        if (environmentSet)
            qputenv("LEDORA_WORK_ROOT", environment);
        else
            qunsetenv("LEDORA_WORK_ROOT");
    });
    // Cases run in order and build on each other. The folder-missing case relies on no earlier
    // case creating 0-master, and the last case adds a folder inside the one the case before made.
    // The override goes back to the real root after each case, so the environment case must clear
    // it first.
    for (const Case& c : cases) {
        c.arrange();
        const QString message = ledora::test::messageOf([] { ledora::readSettingsHost(); });
        for (const QString& part : c.expected)
            EXPECT_TRUE(message.contains(part)) << c.name << ": " << message.toStdString();
        ledora::setWorkRootOverride(root.path());
    }
}

// Anything but a regular file of at most 64 KiB is refused before it is opened: a FIFO would hang
// the start, a device would fill the memory.
TEST_F(SettingsFileTest, OnlyARegularFileOfAtMost64KiBIsRead)
{
    // The 64 KiB case is "host/" (5 bytes) plus 65531 blanks, which is 65536 bytes exactly. One
    // more blank makes 65537 bytes, which must be refused.
    const QString file = root.path() + "/0-master/setting.inf";
    const struct {
        const char* name;
        std::function<void()> make;
        const char* message;  // empty: read
    } cases[] = {
        {"64 KiB", [&] { root.writeSettings("host/" + QByteArray(64 * 1024 - 5, ' ')); }, ""},
        {"64 KiB and a byte", [&] { root.writeSettings("host/" + QByteArray(64 * 1024 - 4, ' ')); },
         "설정 파일이 너무 큽니다: "},
#ifndef Q_OS_WIN  // FIFOs and device links of the POSIX kind
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); },
         "설정 파일이 보통 파일이 아닙니다 (장치, FIFO 따위): "},
        {"link to a device", [&] { ASSERT_TRUE(QFile::link("/dev/zero", file)); },
         "설정 파일이 보통 파일이 아닙니다 (장치, FIFO 따위): "},
#endif
    };
    // Each case starts from an existing 0-master with no file, so a FIFO or link left by the
    // previous case is removed first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(root.path() + "/0-master");
        QFile::remove(file);
        c.make();
        const QString message = ledora::test::messageOf([] { ledora::readSettingsFile(); });
        // An empty expected message means the file must be read, in which case `messageOf` gives
        // "<no error>".
        if (*c.message == '\0') {
            EXPECT_EQ(message, "<no error>");
        } else {
            // The message gives its reason first, then the native path of the file.
            EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message) + QDir::toNativeSeparators(file)))
                << message.toStdString();
        }
    }
}

} // namespace
