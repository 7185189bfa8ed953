#include "data/statement_shape.h"

#include <array>
#include <limits>

namespace ledora {

namespace {

constexpr std::size_t kMostValues = 999;  // SQLite's oldest limit on parameters

// Letters, digits, '_', '$', '#' and every byte of a UTF-8 sequence make names; a table, since
// every byte of every statement is looked up.
constexpr std::array<bool, 256> kNameBytes = [] {
    std::array<bool, 256> table{};
    for (int u = 0; u < 256; ++u)
        table[static_cast<std::size_t>(u)] = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                                             (u >= '0' && u <= '9') || u == '_' || u == '$' || u == '#' || u >= 0x80;
    return table;
}();

bool isNameByte(char c)
{
    return kNameBytes[static_cast<unsigned char>(c)];
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A keyword of the statement, matched without regard to case; words are short, so the length
// decides most of them.
bool is(const char* word, qsizetype length, const char* keyword)
{
    return qstrlen(keyword) == static_cast<std::size_t>(length) && qstrnicmp(word, keyword, length) == 0;
}

} // namespace

std::optional<StatementShape> shapeOf(const QString& statement)
{
    const QByteArray utf8 = statement.toUtf8();
    const char* in = utf8.constData();
    const qsizetype n = utf8.size();
    StatementShape shape;
    bool first = true;
    // Values are taken only where a value is all a literal can be: after WHERE, VALUES, SET, ON
    // or HAVING, until a SELECT, ORDER, GROUP or LIMIT starts another kind of list.
    bool taking = false;
    qsizetype copied = 0;  // the text before this is in shape.text
    const auto putValue = [&](qsizetype from, qsizetype to) {
        if (copied == 0)
            shape.text.reserve(n);
        shape.text.append(in + copied, from - copied);
        shape.text += '?';
        copied = to;
    };
    for (qsizetype i = 0; i < n;) {
        const char c = in[i];
        if (c == '\'') {
            qsizetype end = i + 1;
            bool doubled = false;
            for (;; ++end) {
                if (end >= n)
                    return std::nullopt;
                if (in[end] == '\'') {
                    if (end + 1 < n && in[end + 1] == '\'') {
                        doubled = true;
                        ++end;
                        continue;
                    }
                    break;
                }
            }
            const bool prefixed = i > 0 && isNameByte(in[i - 1]);  // x'0A', N'..'
            if (taking && !prefixed) {
                QByteArray value(in + i + 1, end - i - 1);
                if (doubled)
                    value.replace("''", "'");
                putValue(i, end + 1);
                shape.values.push_back({true, std::move(value), 0});
            }
            i = end + 1;
        } else if (c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const qsizetype end = utf8.indexOf(close, i + 1);
            if (end < 0)
                return std::nullopt;
            i = end + 1;
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(in[i + 1]))) {
            qsizetype end = i;
            bool whole = true;
            while (end < n && (isNameByte(in[end]) || in[end] == '.')) {
                whole = whole && isDigit(in[end]);
                ++end;
            }
            qint64 integer = 0;
            for (qsizetype d = i; whole && d < end; ++d) {
                const int digit = in[d] - '0';
                if (integer > (std::numeric_limits<qint64>::max() - digit) / 10)
                    whole = false;  // beyond 64 bits the engine reads a real
                else
                    integer = integer * 10 + digit;
            }
            // Reals keep their text: the engine's own reading of it is the one that counts.
            if (taking && whole) {
                putValue(i, end);
                shape.values.push_back({false, {}, integer});
            }
            i = end;
        } else if (isNameByte(c)) {
            if (c == '$' || c == '#')
                return std::nullopt;  // a parameter of SQLite's own
            qsizetype end = i;
            while (end < n && isNameByte(in[end]))
                ++end;
            const char* word = in + i;
            const qsizetype length = end - i;
            if (first && !is(word, length, "select") && !is(word, length, "insert") && !is(word, length, "update") &&
                !is(word, length, "delete"))
                return std::nullopt;
            first = false;
            if (length <= 6) {
                if (is(word, length, "where") || is(word, length, "values") || is(word, length, "set") ||
                    is(word, length, "on") || is(word, length, "having"))
                    taking = true;
                else if (is(word, length, "select") || is(word, length, "order") || is(word, length, "group") ||
                         is(word, length, "limit"))
                    taking = false;
            }
            i = end;
        } else if (c == '?' || c == ':' || c == '@' || (c == '-' && i + 1 < n && in[i + 1] == '-') ||
                   (c == '/' && i + 1 < n && in[i + 1] == '*')) {
            return std::nullopt;
        } else {
            if (first && c != ' ' && c != '\t' && c != '\r' && c != '\n')
                return std::nullopt;
            ++i;
        }
    }
    if (first || shape.values.size() > kMostValues)
        return std::nullopt;
    if (copied == 0)
        shape.text = utf8;
    else
        shape.text.append(in + copied, n - copied);
    return shape;
}

} // namespace ledora
