#include "core/console_operator.h"

#include <QTextStream>

namespace ledora {

// A caption is a window's title: a line on the console goes without it.
void ConsoleOperator::error(const QString& text, const QString&)
{
    line(text);
}

void ConsoleOperator::tell(const QString& text, const QString&)
{
    line(text);
}

bool ConsoleOperator::ask(const QString& question, const QString&)
{
    line(question);
    return false;
}

void ConsoleOperator::line(const QString& text) const
{
    QTextStream(out_) << text << Qt::endl;
}

} // namespace ledora
