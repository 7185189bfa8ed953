#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QVariant>

namespace ledora {

// One value as Qt's JSON writer puts it (the shortest text that reads back as the same double).
QByteArray jsonText(const QJsonValue& value);

// The same text for a string, an integer, a double or NULL, without a document per value where
// the writer would add nothing: a journal line holds a dozen values.
QByteArray jsonText(const QString& text);
QByteArray jsonText(const QVariant& value);

} // namespace ledora
