#pragma once

#include <QByteArray>
#include <QString>

namespace ledora {

// The Korean ANSI code page of the settings file and the daily log: the system's ANSI code page
// on Windows, windows-949 elsewhere. Characters it cannot hold are written as "?".
QByteArray toAnsi(const QString& text);
QString fromAnsi(const QByteArray& bytes);

} // namespace ledora
