#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>

namespace ledora {

constexpr int kSettingsFields = 10;
constexpr qint64 kSettingsFileLimit = 64 * 1024;

// Fields of the settings file: every "/" ends one, line ends neither end nor split a field,
// a lone CR is dropped, 0x1A ends the data, text after the last "/" is dropped; at most 10.
QStringList parseSettingsFields(const QByteArray& bytes);

// <work root>/0-master
QString settingsFolder();

// Finds "setting.inf" in the settings folder whatever its letter case, reads and splits it.
// Throws ledora::Error naming what is missing (work root, folder, file) or the path that cannot be read.
QStringList readSettingsFile();

// Reads the file, stores its fields in server_data and returns field 1, the server's host.
QString readSettingsHost();

} // namespace ledora

// Rows 1..10, columns 1..2 (index 0 unused): field k of the settings file sits in [k][1].
using ServerDataTable = std::array<std::array<QString, 3>, ledora::kSettingsFields + 1>;
extern ServerDataTable server_data;
