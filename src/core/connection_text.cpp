#include "core/connection_text.h"

namespace ledora {

QString maskedConnectionText(const QString& text)
{
    // Attributes are "key=value" apart by ';'; a value in braces runs to its closing brace, where
    // "}}" stands for one brace inside it.
    QString out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            const qsizetype end = semi < 0 ? n : semi + 1;
            out += text.mid(i, end - i);
            i = end;
            continue;
        }
        const QString key = text.mid(i, eq - i).trimmed();
        const bool secret = key.compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0 ||
                            key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
        qsizetype end = eq + 1;
        while (end < n && text[end] == QLatin1Char(' '))
            ++end;
        if (end < n && text[end] == QLatin1Char('{')) {
            ++end;
            while (end < n) {
                if (text[end] == QLatin1Char('}')) {
                    if (end + 1 < n && text[end + 1] == QLatin1Char('}')) {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        }
        const qsizetype valueEnd = text.indexOf(QLatin1Char(';'), end);
        const qsizetype stop = valueEnd < 0 ? n : valueEnd;
        out += text.mid(i, eq + 1 - i);
        out += secret ? QStringLiteral("***") : text.mid(eq + 1, stop - eq - 1);
        i = stop;
    }
    return out;
}

} // namespace ledora
