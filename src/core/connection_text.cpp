#include "core/connection_text.h"

namespace ledora {

namespace {

bool isKeywordBoundary(const QString& text, qsizetype at)
{
    if (at == 0)
        return true;
    const QChar before = text[at - 1];
    return before == u';' || before == u':' || before == u'(' || before.isSpace();
}

// The length of "PWD", "PASSWORD" (any case) and blanks up to and with the '=' at `at`; 0 for anything else.
qsizetype passwordKeyword(const QString& text, qsizetype at)
{
    for (const QLatin1String word : {QLatin1String("password"), QLatin1String("pwd")}) {
        if (QStringView(text).mid(at, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            continue;
        qsizetype end = at + word.size();
        while (end < text.size() && text[end] == u' ')
            ++end;
        if (end < text.size() && text[end] == u'=')
            return end + 1 - at;
    }
    return 0;
}

// Where the value starting at `at` ends: after its closing brace, or at the ';' or end of the text.
qsizetype valueEnd(const QString& text, qsizetype at)
{
    while (at < text.size() && text[at] == u' ')
        ++at;
    if (at < text.size() && text[at] == u'{') {
        for (qsizetype i = at + 1; i < text.size(); ++i) {
            if (text[i] != u'}')
                continue;
            if (i + 1 < text.size() && text[i + 1] == u'}') {
                ++i;
                continue;
            }
            return i + 1;
        }
        return text.size();  // unclosed: all of it may be the password
    }
    const qsizetype semicolon = text.indexOf(u';', at);
    return semicolon < 0 ? text.size() : semicolon;
}

} // namespace

QString maskedPasswords(const QString& text)
{
    QString out;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isKeywordBoundary(text, i))
            continue;
        const qsizetype keyword = passwordKeyword(text, i);
        if (keyword == 0)
            continue;
        const qsizetype end = valueEnd(text, i + keyword);
        out += QStringView(text).mid(copied, i + keyword - copied);
        out += QStringLiteral("***");
        copied = end;
        i = end - 1;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace ledora
