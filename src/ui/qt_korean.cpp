#include "ui/qt_korean.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

namespace ledora {

QString QtKorean::fileName()
{
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_ko.qm"));
}

QtKorean::QtKorean()
{
    loaded_ = translator_.load(fileName()) && QCoreApplication::installTranslator(&translator_);
    // Not fatal: the window works with English standard texts, so say how to mend it and go on.
    if (!loaded_)
        qWarning("Qt의 한국어 번역을 불러올 수 없습니다: %s (Debian에서는 패키지 qt6-translations-l10n을 설치하십시오)",
                 qUtf8Printable(QDir::toNativeSeparators(fileName())));
}

QtKorean::~QtKorean()
{
    if (loaded_)
        QCoreApplication::removeTranslator(&translator_);
}

} // namespace ledora
