#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace ledora {

class AutomationObject;
class Operator;
using AutomationObjectPtr = std::shared_ptr<AutomationObject>;
struct VariantArray;
using VariantArrayPtr = std::shared_ptr<VariantArray>;

// A value crossing a late-bound call. Arrays travel by reference, as the grid's cells go over in one
// call without a copy.
class Variant {
public:
    enum class Kind { Empty, Bool, Int, String, Object, Array };

    Variant() = default;
    Variant(bool value) : value_(value) {}
    Variant(int value) : value_(value) {}
    Variant(const QString& value) : value_(value) {}
    Variant(const char* value) : value_(QString::fromUtf8(value)) {}  // else a literal would become bool
    Variant(AutomationObjectPtr object) : value_(std::move(object)) {}
    Variant(VariantArrayPtr array) : value_(std::move(array)) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isEmpty() const { return kind() == Kind::Empty; }

    // Each throws ledora::Error when the value is of another kind.
    bool toBool() const;
    int toInt() const;
    QString toString() const;
    AutomationObjectPtr toObject() const;
    VariantArrayPtr toArray() const;

private:
    std::variant<std::monostate, bool, int, QString, AutomationObjectPtr, VariantArrayPtr> value_;
};

using VariantList = std::vector<Variant>;

// Two-dimensional, both indexes from 0, element [row, column].
struct VariantArray {
    VariantArray(int rowCount, int colCount);
    Variant& at(int row, int col);
    const Variant& at(int row, int col) const;

    const int rows;
    const int cols;

private:
    std::vector<Variant> cells_;
};

// An object of an automation server reached by member name. Names match without regard to case.
// A member the object does not have, or refuses, raises ledora::Error.
class AutomationObject {
public:
    virtual ~AutomationObject() = default;
    // Reads a property or calls a member for its result.
    virtual Variant get(const QString& name, const VariantList& args = {}) = 0;
    virtual void set(const QString& name, const Variant& value) = 0;
    // Calls a member and drops any result.
    virtual void call(const QString& name, const VariantList& args = {}) = 0;
};

// Where our own spreadsheet server puts a workbook once the application is made visible. Ignored
// where the real spreadsheet application serves the class.
struct SpreadsheetDelivery {
    // Empty: a new file "yyyymmdd-hhmmss_export.xlsx" in the work root, opened with `open`.
    // Otherwise exactly this file, overwritten, and neither opened nor announced.
    QString file;
    // Starts the desktop's default application on the file; false when none could be started.
    std::function<bool(const QString& path)> open;
    // Told, as an error under spreadsheetMissingCaption(), when no application took the file: that
    // none could be started and where the file is. Unset: the console.
    Operator* dialogs = nullptr;
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
};

// The message box shown when no spreadsheet application can be started: its text and caption.
QString spreadsheetMissingText();
QString spreadsheetMissingCaption();

// Creates the object of an automation class ("Excel.Application"); ledora::Error when the class does
// not exist or its server cannot start. On Windows a registered server (COM) serves the class;
// where none is registered, our own spreadsheet server does, as it does elsewhere.
AutomationObjectPtr createAutomationObject(const QString& className,
                                           const SpreadsheetDelivery& delivery = {});

} // namespace ledora
