// Late binding to COM automation servers through IDispatch. Built on Windows only.
#include "export/automation.h"

#ifdef Q_OS_WIN

#include "core/error.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <list>
#include <string>
#include <vector>

namespace ledora {

namespace {

// Prints the code through its unsigned value as eight zero-padded hexadecimal digits, so 5 reads
// "0x00000005" and codes with the top bit set never print as negative numbers.
QString hresultText(HRESULT hr)
{
    return QStringLiteral("0x%1").arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0'));
}

// Allocates a length-counted BSTR from the UTF-16 data of the text. Each caller either frees it
// with SysFreeString or hands it to a VARIANT that VariantClear frees.
BSTR toBstr(const QString& text)
{
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()), static_cast<UINT>(text.size()));
}

class ComObject;

// Owns the VARIANTs handed to Invoke, arrays included, until the call has returned.
class Arguments {
public:
    explicit Arguments(const VariantList& args) : values_(args.size())
    {
        // Argument i goes to slot size-1-i, so for (a, b, c) values_ holds c, b, a. If fill throws
        // partway, release clears the filled slots and the untouched ones, which are still
        // VT_EMPTY, before rethrowing, because the destructor does not run for a half-built
        // object.
        try {
            // IDispatch takes the arguments last to first.
            for (size_t i = 0; i < args.size(); ++i)
                fill(values_[args.size() - 1 - i], args[i]);
        } catch (...) {
            release();
            throw;
        }
    }
    ~Arguments() { release(); }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    VARIANT* data() { return values_.data(); }
    UINT size() const { return static_cast<UINT>(values_.size()); }

private:
    void fill(VARIANT& out, const Variant& in);
    // VariantClear does not free what a VT_BYREF variant points at, so the arrays behind array
    // arguments are destroyed separately, after the VARIANTs. SafeArrayDestroy also clears the
    // VARIANT elements inside each array.
    void release()
    {
        for (VARIANT& value : values_)
            VariantClear(&value);
        for (SAFEARRAY* array : arrays_)
            SafeArrayDestroy(array);
        values_.clear();
        arrays_.clear();
    }

    std::vector<VARIANT> values_;  // value-initialised: VT_EMPTY until filled
    std::list<SAFEARRAY*> arrays_;  // passed by reference, so no VARIANT owns them; list: stable addresses
};

class ComObject : public AutomationObject {
public:
    explicit ComObject(IDispatch* dispatch) : dispatch_(dispatch) {}  // takes over the reference
    ~ComObject() override { dispatch_->Release(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    IDispatch* dispatch() const { return dispatch_; }

    // Asks for a property get or a method call at once, so members such as Add, which are methods
    // returning a value, can be read like properties.
    Variant get(const QString& name, const VariantList& args) override
    {
        return invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args);
    }
    // A property put must pass its one value as the named argument DISPID_PROPERTYPUT. invoke adds
    // it only when the flags are exactly DISPATCH_PROPERTYPUT.
    void set(const QString& name, const Variant& value) override
    {
        invoke(name, DISPATCH_PROPERTYPUT, {value});
    }
    // Any result the method returns is converted and then dropped.
    void call(const QString& name, const VariantList& args) override
    {
        invoke(name, DISPATCH_METHOD, args);
    }

private:
    Variant invoke(const QString& name, WORD flags, const VariantList& args)
    {
        // GetIDsOfNames matches without regard to case.
        DISPID id = 0;
        // The name is resolved on every call, and the temporary BSTR is freed right after the
        // lookup, whether or not the lookup succeeded.
        BSTR member = toBstr(name);
        HRESULT hr = dispatch_->GetIDsOfNames(IID_NULL, &member, 1, LOCALE_USER_DEFAULT, &id);
        SysFreeString(member);
        if (FAILED(hr))
            throw Error(QStringLiteral("자동화: '%1' 멤버가 없습니다 (%2)").arg(name, hresultText(hr)));

        // Strings, objects and arrays passed in stay alive through Invoke. They are released when
        // invoke leaves, also when it leaves by throwing Error.
        Arguments arguments(args);
        // params points at named, so named must stay in scope until Invoke returns.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{arguments.data(), nullptr, arguments.size(), 0};
        if (flags == DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &named;
            params.cNamedArgs = 1;
        }
        VARIANT result;
        VariantInit(&result);
        // Zero-initialised, so the BSTR fields stay null unless the server fills them, and freeing
        // them is then a no-op. When a description is present, it replaces the bare HRESULT in the
        // message.
        EXCEPINFO exception{};
        hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &exception, nullptr);
        if (FAILED(hr)) {
            QString detail = hresultText(hr);
            if (exception.bstrDescription)
                detail = QString::fromWCharArray(exception.bstrDescription);
            SysFreeString(exception.bstrSource);
            SysFreeString(exception.bstrDescription);
            SysFreeString(exception.bstrHelpFile);
            throw Error(QStringLiteral("자동화: '%1' 호출이 실패했습니다: %2").arg(name, detail));
        }
        // fromVariant takes its own reference to an object result before VariantClear releases the
        // one that result holds.
        Variant value = fromVariant(name, result);
        VariantClear(&result);
        return value;
    }

    static Variant fromVariant(const QString& name, VARIANT& value)
    {
        switch (value.vt) {
        case VT_EMPTY:
        case VT_NULL: return Variant();
        case VT_BOOL: return Variant(value.boolVal != VARIANT_FALSE);
        case VT_DISPATCH:
            if (!value.pdispVal)
                return Variant();
            // The AddRef is the reference the new ComObject owns and releases in its destructor,
            // apart from the one invoke clears.
            value.pdispVal->AddRef();
            return Variant(AutomationObjectPtr(std::make_shared<ComObject>(value.pdispVal)));
        case VT_BSTR: return Variant(QString::fromWCharArray(value.bstrVal, SysStringLen(value.bstrVal)));
        // Only these small integer types are widened to VT_I4. VT_UI4, VT_I8, floating types and
        // others fall to the default branch and come back as text.
        case VT_I1: case VT_I2: case VT_I4: case VT_INT: case VT_UI1: case VT_UI2: {
            VARIANT converted;
            VariantInit(&converted);
            VariantChangeType(&converted, &value, 0, VT_I4);
            return Variant(static_cast<int>(converted.lVal));
        }
        default: {
            // Arrays are refused. Any other type, such as a double or a date, is turned into a
            // BSTR by VariantChangeType, and a type that cannot be converted raises Error with the
            // HRESULT.
            if (value.vt & VT_ARRAY)
                throw Error(QStringLiteral("자동화: '%1'의 결과(배열)를 읽을 수 없습니다").arg(name));
            VARIANT converted;
            VariantInit(&converted);
            const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_BSTR);
            if (FAILED(hr))
                throw Error(QStringLiteral("자동화: '%1'의 결과를 읽을 수 없습니다 (%2)").arg(name, hresultText(hr)));
            Variant text(QString::fromWCharArray(converted.bstrVal, SysStringLen(converted.bstrVal)));
            VariantClear(&converted);
            return text;
        }
        }
    }

    IDispatch* dispatch_;
};

void Arguments::fill(VARIANT& out, const Variant& in)
{
    // Starts every slot as VT_EMPTY, which is all Kind::Empty needs.
    VariantInit(&out);
    switch (in.kind()) {
    case Variant::Kind::Empty: break;
    case Variant::Kind::Bool:
        out.vt = VT_BOOL;
        out.boolVal = in.toBool() ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case Variant::Kind::Int:
        out.vt = VT_I4;
        out.lVal = in.toInt();
        break;
    case Variant::Kind::String:
        out.vt = VT_BSTR;
        out.bstrVal = toBstr(in.toString());
        break;
    case Variant::Kind::Object: {
        // Only objects made by this COM binding carry an IDispatch, so objects of other
        // AutomationObject kinds are refused. The AddRef is the reference the VARIANT owns, which
        // release gives back through VariantClear.
        const auto object = std::dynamic_pointer_cast<ComObject>(in.toObject());
        if (!object)
            throw Error(QStringLiteral("자동화: 다른 서버의 개체는 넘길 수 없습니다"));
        object->dispatch()->AddRef();
        out.vt = VT_DISPATCH;
        out.pdispVal = object->dispatch();
        break;
    }
    case Variant::Kind::Array: {
        const VariantArray& array = *in.toArray();
        // The grid becomes a two-dimensional SAFEARRAY of VARIANTs, rows first, with lower bounds
        // of 0. A 3 x 2 VariantArray is indexed (0..2, 0..1).
        SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(array.rows), 0}, {static_cast<ULONG>(array.cols), 0}};
        SAFEARRAY* safe = SafeArrayCreate(VT_VARIANT, 2, bounds);
        if (!safe)
            throw Error(QStringLiteral("자동화: %1 x %2 배열을 만들 수 없습니다").arg(array.rows).arg(array.cols));
        // Recorded before the cells are filled, so a throw from a nested fill or from
        // SafeArrayPutElement still has release destroy the array.
        arrays_.push_back(safe);
        for (LONG row = 0; row < array.rows; ++row) {
            for (LONG col = 0; col < array.cols; ++col) {
                const Variant& element = array.at(row, col);
                if (element.kind() == Variant::Kind::Array)
                    throw Error(QStringLiteral("자동화: 배열 안의 배열은 넘길 수 없습니다"));
                // Each element is filled into a temporary, copied into the array and the temporary
                // cleared, so the array holds the only copy of each cell value.
                VARIANT cell;
                fill(cell, element);
                LONG index[2] = {row, col};
                const HRESULT hr = SafeArrayPutElement(safe, index, &cell);  // copies the element
                VariantClear(&cell);
                if (FAILED(hr))
                    throw Error(QStringLiteral("자동화: 배열을 채울 수 없습니다 (%1)").arg(hresultText(hr)));
            }
        }
        // The argument points at the list element instead of owning the array, which is why
        // release destroys arrays_ itself.
        out.vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
        out.pparray = &arrays_.back();
        break;
    }
    }
}

} // namespace

// Returns null when the ProgID is unknown or its class is not registered. Every other failure
// raises Error.
AutomationObjectPtr createComAutomationObject(const QString& className)
{
    // Usually Qt has made the window's thread an apartment already. Never balanced: the apartment
    // lives as long as the thread.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE means the thread already has an apartment of the other kind, in which COM
    // can still be used, so only other failures stop here.
    if (FAILED(init) && init != RPC_E_CHANGED_MODE)
        throw Error(QStringLiteral("COM을 시작할 수 없습니다 (%1)").arg(hresultText(init)));
    CLSID clsid;
    const std::wstring progId = className.toStdWString();
    HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
    if (hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG)
        return nullptr;  // not installed: the caller has its own writer for the class
    if (FAILED(hr))
        throw Error(QStringLiteral("자동화 클래스가 등록되어 있지 않습니다: %1 (%2)").arg(className, hresultText(hr)));
    IDispatch* dispatch = nullptr;
    // The server may be a separate process or an in-process library. The single reference returned
    // is handed to the ComObject, which releases it when destroyed.
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr) || !dispatch)
        throw Error(QStringLiteral("자동화 서버를 시작할 수 없습니다: %1 (%2)").arg(className, hresultText(hr)));
    return std::make_shared<ComObject>(dispatch);
}

} // namespace ledora

#endif
