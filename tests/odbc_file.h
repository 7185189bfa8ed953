#pragma once

// A file's name as an ODBC driver opens it. Under Wine the driver manager (odbc32) hands the
// connection string on to unixODBC and a Linux driver, which needs the Linux path; elsewhere it
// is the file's own name.

#include <QDir>
#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace ledora::test {

inline QString odbcFile(const QString& file)
{
#ifdef Q_OS_WIN
    using ToUnix = char* (*)(LPCWSTR);
    const auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    const QString native = QDir::toNativeSeparators(file);
    if (!toUnix)
        return native;
    char* unixName = toUnix(reinterpret_cast<LPCWSTR>(native.utf16()));
    if (!unixName)
        return native;
    const QString result = QString::fromLocal8Bit(unixName);
    HeapFree(GetProcessHeap(), 0, unixName);
    return result;
#else
    return file;
#endif
}

} // namespace ledora::test
