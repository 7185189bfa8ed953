/*
 * Checks that jsonText writes each kind of QVariant exactly as Qt's own JSON writer does. The
 * values cover null, quotes, backslashes, control characters, non-BMP text, a lone surrogate,
 * 64-bit integer limits and doubles.
 */
#include "journal/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <climits>
#include <gtest/gtest.h>

using namespace ledora;

namespace {

// What Qt's writer makes of the value inside a document.
QByteArray byQtWriter(const QVariant& value)
{
    // Qt writes only whole documents, so the value goes alone into an array, written compactly
    // with no spaces or newline.
    const QByteArray array =
        QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
    // Drops the enclosing brackets: for 0 the text is "[0]", and mid(1, 1) leaves "0".
    return array.mid(1, array.size() - 2);
}

TEST(JsonText, EveryValueReadsAsQtWritesIt)
{
    // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold, so it shows whether
    // integers past double precision come out as Qt writes them.
    const QVariant values[] = {
        QVariant(),
        QVariant(QString()),
        QVariant(QStringLiteral("")),
        QVariant(QStringLiteral("볼트 M8")),
        QVariant(QStringLiteral("say \"hi\"")),
        QVariant(QStringLiteral("C:\\work")),
        QVariant(QStringLiteral("tab\there\r\n")),
        QVariant(QString(QChar(0x01))),
        QVariant(QString(QChar(0x7F))),
        QVariant(QStringLiteral("é€😀")),
        QVariant(QString(QChar(0xD800))),  // a lone surrogate
        QVariant(QString(QChar(0xFFFF))),
        QVariant(qlonglong(0)),
        QVariant(qlonglong(-1)),
        QVariant(qlonglong(9007199254740993LL)),
        QVariant(qlonglong(LLONG_MAX)),
        QVariant(qlonglong(LLONG_MIN)),
        QVariant(12.5),
        QVariant(0.1),
        QVariant(-2.5e-7),
        QVariant(1e300),
    };
    for (const QVariant& value : values)
        EXPECT_EQ(jsonText(value), byQtWriter(value)) << value.toString().toStdString();
}

} // namespace
