/*
 * Gives the late-bound Variant its checked readers and VariantArray its bounds-checked row-major
 * storage, and routes object creation. On Windows a registered COM server is tried first;
 * otherwise Excel.Application is served by the built-in spreadsheet server, and any other class
 * name throws.
 */
#include "export/automation.h"

#include "core/error.h"
#include "export/xlsx_automation_server.h"

namespace ledora {

#ifdef Q_OS_WIN
// com_automation_win.cpp; null when no server is registered for the class.
AutomationObjectPtr createComAutomationObject(const QString& className);
#endif

namespace {

// Names each kind for the mismatch message; a value outside the enum gives an empty name.
QString kindName(Variant::Kind kind)
{
    switch (kind) {
    case Variant::Kind::Empty: return QStringLiteral("빈 값");
    case Variant::Kind::Bool: return QStringLiteral("논리값");
    case Variant::Kind::Int: return QStringLiteral("정수");
    case Variant::Kind::String: return QStringLiteral("문자열");
    case Variant::Kind::Object: return QStringLiteral("개체");
    case Variant::Kind::Array: return QStringLiteral("배열");
    }
    return QString();
}

[[noreturn]] void wrongKind(Variant::Kind wanted, Variant::Kind actual)
{
    throw Error(QStringLiteral("자동화 값의 형식이 맞지 않습니다: %1이어야 하는데 %2입니다")
                    .arg(kindName(wanted), kindName(actual)));
}

// Returns the held T when the variant holds that alternative; otherwise it throws, naming the
// wanted and the actual kind. kind() maps the variant's index to Kind, so the enum must list the
// alternatives in the same order.
template <typename T>
const T& expect(const auto& value, Variant::Kind wanted, Variant::Kind actual)
{
    if (const T* held = std::get_if<T>(&value))
        return *held;
    wrongKind(wanted, actual);
}

} // namespace

bool Variant::toBool() const { return expect<bool>(value_, Kind::Bool, kind()); }
int Variant::toInt() const { return expect<int>(value_, Kind::Int, kind()); }
QString Variant::toString() const { return expect<QString>(value_, Kind::String, kind()); }

AutomationObjectPtr Variant::toObject() const
{
    const auto& object = expect<AutomationObjectPtr>(value_, Kind::Object, kind());
    // A held but null pointer is reported as an Empty value rather than handed out.
    if (!object)
        wrongKind(Kind::Object, Kind::Empty);
    return object;
}

VariantArrayPtr Variant::toArray() const
{
    const auto& array = expect<VariantArrayPtr>(value_, Kind::Array, kind());
    if (!array)
        wrongKind(Kind::Array, Kind::Empty);
    return array;
}

VariantArray::VariantArray(int rowCount, int colCount) : rows(rowCount), cols(colCount)
{
    if (rowCount < 0 || colCount < 0)
        throw Error(QStringLiteral("배열의 크기가 잘못되었습니다: %1 x %2").arg(rowCount).arg(colCount));
    // The size is computed in size_t so that rows times cols cannot overflow int; negative sizes
    // were refused above.
    cells_.resize(static_cast<size_t>(rowCount) * static_cast<size_t>(colCount));
}

Variant& VariantArray::at(int row, int col)
{
    // Shares the const overload's bounds check; the cast only removes the const that std::as_const
    // added.
    return const_cast<Variant&>(std::as_const(*this).at(row, col));
}

const Variant& VariantArray::at(int row, int col) const
{
    if (row < 0 || row >= rows || col < 0 || col >= cols)
        throw Error(QStringLiteral("배열 범위를 벗어났습니다: [%1, %2]").arg(row).arg(col));
    // Row-major: in a 3 x 4 array, at(1, 2) is cell 1 * 4 + 2 = 6.
    return cells_[static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(col)];
}

QString spreadsheetMissingText()
{
    return QStringLiteral("Excel이 설치되어 있지 않습니다. 먼저 Excel을 설치하세요.");
}

QString spreadsheetMissingCaption()
{
    return QStringLiteral("오류");
}

AutomationObjectPtr createAutomationObject(const QString& className, const SpreadsheetDelivery& delivery)
{
#ifdef Q_OS_WIN
    // A PC without the spreadsheet application still gets its workbook, from our own writer.
    if (AutomationObjectPtr registered = createComAutomationObject(className))
        return registered;
#endif
    // The match ignores case, so excel.application is served too; only this path uses the delivery
    // options.
    if (className.compare(QLatin1String("Excel.Application"), Qt::CaseInsensitive) == 0)
        return createXlsxSpreadsheetApplication(delivery);
    throw Error(QStringLiteral("자동화 클래스를 만들 수 없습니다: %1").arg(className));
}

} // namespace ledora
