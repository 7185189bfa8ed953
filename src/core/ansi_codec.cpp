#include "core/ansi_codec.h"

#include "core/error.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace ledora {

namespace {
#ifdef Q_OS_WIN
constexpr auto kCodec = QStringConverter::System;
#else
const char* const kCodec = "windows-949";
#endif
} // namespace

QByteArray toAnsi(const QString& text)
{
    // Opening the converter costs more than a log entry's encoding; a stateless one can be reused.
    thread_local QStringEncoder encoder(kCodec, QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        throw Error(QStringLiteral("windows-949 인코딩을 사용할 수 없습니다 (Qt가 ICU 없이 빌드됨)"));
    QByteArray bytes = encoder.encode(text);
    return bytes;
}

QString fromAnsi(const QByteArray& bytes)
{
    thread_local QStringDecoder decoder(kCodec, QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        throw Error(QStringLiteral("windows-949 인코딩을 사용할 수 없습니다 (Qt가 ICU 없이 빌드됨)"));
    return decoder.decode(bytes);
}

} // namespace ledora
