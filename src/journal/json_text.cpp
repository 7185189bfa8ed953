#include "journal/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ledora {

QByteArray jsonText(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray jsonText(const QString& text)
{
    // The writer escapes a quote, a backslash, control characters and lone surrogates; any other
    // string is its UTF-8 between quotes.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'"' || u == u'\\' || (u >= 0xD800 && u < 0xE000))
            return jsonText(QJsonValue(text));
    }
    QByteArray out;
    out.reserve(text.size() * 3 + 2);
    out += '"';
    out += text.toUtf8();
    out += '"';
    return out;
}

QByteArray jsonText(const QVariant& value)
{
    if (!value.isValid())
        return QByteArrayLiteral("null");
    if (value.typeId() == QMetaType::QString)
        return jsonText(value.toString());
    if (value.typeId() == QMetaType::LongLong)
        return QByteArray::number(value.toLongLong());
    return jsonText(QJsonValue(value.toDouble()));
}

} // namespace ledora
