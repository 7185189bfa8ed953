/*
 * Reads the settings file under the work root and splits it into at most ten fields.
 * readSettingsFile checks the work root, the settings folder and the file in turn, each failure
 * with its own message, then hands the bytes to parseSettingsFields. readSettingsHost copies the
 * fields into the global server_data table and returns the first one.
 */
#include "core/settings_file.h"

#include "core/ansi_codec.h"
#include "core/error.h"
#include "core/work_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Global table, defined outside the namespace as the header declares it; each readSettingsHost
// call overwrites only the rows the file supplies.
ServerDataTable server_data;

namespace ledora {

QStringList parseSettingsFields(const QByteArray& bytes)
{
    // Everything from the first 0x1A byte on is ignored, so a trailing end-of-file marker never
    // reaches a field.
    const qsizetype end = bytes.indexOf('\x1a');
    const QByteArray data = end < 0 ? bytes : bytes.left(end);

    QStringList fields;
    QString field;
    // Decoded line by line, as the file is read; line ends and stray CRs never reach a field.
    for (const QByteArray& rawLine : data.split('\n')) {
        QByteArray line = rawLine;
        line.replace('\r', QByteArray());
        for (const QChar ch : fromAnsi(line)) {
            if (ch != QLatin1Char('/')) {
                field.append(ch);
                continue;
            }
            // A field is stored only when a '/' closes it, and only the first ten are kept:
            // "host/user/x" gives "host" and "user", and "x" is dropped.
            if (fields.size() < kSettingsFields)
                fields.append(field);
            field.clear();
        }
    }
    return fields;
}

QString settingsFolder()
{
    return workRoot() + QStringLiteral("/0-master");
}

QStringList readSettingsFile()
{
    const QString root = workRoot();
    const QString folder = settingsFolder();
    const auto native = [](const QString& path) { return QDir::toNativeSeparators(path); };
    if (!QFileInfo(root).isDir())
        throw Error(QStringLiteral("설정 파일을 읽을 수 없습니다. 작업 폴더가 없습니다: %1 (%2)")
                        .arg(native(root), workRootHint()));
    if (!QFileInfo(folder).isDir())
        throw Error(QStringLiteral("설정 파일을 읽을 수 없습니다. 설정 폴더가 없습니다: %1 "
                                   "(작업 폴더 안에 0-master 폴더를 만들고 setting.inf를 두십시오)")
                        .arg(native(folder)));
    // The name is matched the way the Windows search does: without regard to case, any entry kind.
    QString found;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Later matches overwrite earlier ones, so where names differ only in letter case the last one
    // listed is used.
    for (const QString& name : entries) {
        if (name.compare(QStringLiteral("setting.inf"), Qt::CaseInsensitive) == 0)
            found = name;
    }
    if (found.isEmpty())
        throw Error(QStringLiteral("설정 파일이 없습니다: %1")
                        .arg(native(folder + QStringLiteral("/setting.inf"))));
    const QString path = folder + QLatin1Char('/') + found;
    if (QFileInfo(path).isDir())
        throw Error(QStringLiteral("설정 파일 자리에 폴더가 있습니다: %1").arg(native(path)));
    // A FIFO or a device would hang the start or fill the memory; a settings file is a few bytes.
    const QFileInfo info(path);
    if (!info.isFile())
        throw Error(QStringLiteral("설정 파일이 보통 파일이 아닙니다 (장치, FIFO 따위): %1").arg(native(path)));
    if (info.size() > kSettingsFileLimit)
        throw Error(QStringLiteral("설정 파일이 너무 큽니다: %1 (%2바이트, 최대 %3바이트)")
                        .arg(native(path))
                        .arg(info.size())
                        .arg(kSettingsFileLimit));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("설정 파일을 열 수 없습니다: %1 (%2)").arg(native(path), file.errorString()));
    // Reading one byte past the limit catches a file that grew after the size check above.
    const QByteArray bytes = file.read(kSettingsFileLimit + 1);
    if (bytes.size() > kSettingsFileLimit)
        throw Error(QStringLiteral("설정 파일이 너무 큽니다: %1 (최대 %2바이트)").arg(native(path)).arg(kSettingsFileLimit));
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("설정 파일을 읽을 수 없습니다: %1 (%2)").arg(native(path), file.errorString()));
    return parseSettingsFields(bytes);
}

QString readSettingsHost()
{
    const QStringList fields = readSettingsFile();
    // Field index k lands in row k + 1, so rows 1..n get the n fields. Rows past n keep what an
    // earlier read left, and with no field at all the returned host is the old row 1.
    for (int k = 0; k < fields.size(); ++k)
        server_data[static_cast<std::size_t>(k) + 1][1] = fields.at(k);
    return server_data[1][1];
}

} // namespace ledora
