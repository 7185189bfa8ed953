#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace ledora {

// A statement with the literal values of its conditions and rows taken out as parameters: the
// jobs send thousands of statements that differ only in a code or a number, and one compiled
// statement serves all of them. Literals whose place gives them another meaning (a select list,
// ORDER BY 1, a blob) stay in the text.
struct StatementShape {
    struct Value {
        bool isText = true;
        QByteArray text;  // UTF-8, quotes undoubled
        qint64 integer = 0;
    };
    QByteArray text;  // UTF-8, '?' where a value stood
    std::vector<Value> values;
};

// Empty for anything but a plain select, insert, update or delete, and for text it cannot read
// for sure (comments, parameters of its own).
std::optional<StatementShape> shapeOf(const QString& statement);

} // namespace ledora
