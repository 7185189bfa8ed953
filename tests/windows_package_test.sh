#!/usr/bin/env bash
# Checks the Windows installer and zip: both hold the same folder; it has the program (windowed, with
# its version record and manifest), the Qt libraries and plugins it loads, the MinGW runtime and the
# Korean standard texts; every DLL any of them imports is in the folder or is Windows' own; the
# installer carries its uninstaller.
# Usage: windows_package_test.sh SETUP.EXE ZIP SYSTEM-DLLS.TXT
set -euo pipefail
setup=$1
zip=$2
system_dlls=$3
host=x86_64-w64-mingw32
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "windows_package_test: $*" >&2; failures=$((failures + 1)); }

unzip -q "$zip" -d "$work/zip"
dir=$work/zip/ledora_autosave
[ -d "$dir" ] || { echo "windows_package_test: the zip has no ledora_autosave folder" >&2; exit 1; }

required=(
  ledora_autosave.exe qt.conf
  Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Sql.dll
  libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll
  platforms/qwindows.dll sqldrivers/qsqlite.dll sqldrivers/qsqlodbc.dll
  translations/qtbase_ko.qm
  examples/0-master/setting.inf sql/site-schema.sqlite.sql sql/site-schema.oracle.sql
  licenses/licenses.txt licenses/LGPL-3.txt README.md
)
for f in "${required[@]}"; do
  [ -f "$dir/$f" ] || fail "the folder lacks $f"
done

# Every program file is a 64-bit Windows one; a Linux library slipped in would not load.
while IFS= read -r -d '' f; do
  file -b "$f" | grep -q '^PE32+ executable' || fail "${f#"$dir"/} is not a 64-bit Windows file: $(file -b "$f")"
done < <(find "$dir" -type f \( -name '*.exe' -o -name '*.dll' \) -print0)

# Imports resolve from the program's folder (plugins load from theirs with the program's on the path).
shipped=$(find "$dir" -maxdepth 1 -type f -iname '*.dll' -printf '%f\n' | tr 'A-Z' 'a-z')
while IFS= read -r -d '' f; do
  for dll in $($host-objdump -p "$f" | awk '/DLL Name:/ {print tolower($3)}'); do
    grep -qx -- "$dll" <<<"$shipped" && continue
    [[ $dll == api-ms-win-* ]] && continue
    grep -v '^#' "$system_dlls" | grep -qix -- "$dll" && continue
    fail "${f#"$dir"/} imports $dll, which is neither in the folder nor Windows' own"
  done
done < <(find "$dir" -type f \( -name '*.exe' -o -name '*.dll' \) -print0)

exe=$dir/ledora_autosave.exe
$host-objdump -p "$exe" | grep -q 'Subsystem.*(Windows GUI)' || fail "the program is not a windowed one"
# Version record and manifest, as the resource compiler put them in (UTF-16 texts, XML text).
python3 - "$exe" <<'PY' || failures=$((failures + 1))
import sys
data = open(sys.argv[1], 'rb').read()
missing = [t for t, enc in [('ledora_autosave', 'utf-16-le'), ('1.0.0.0', 'utf-16-le'),
                            ('FileDescription', 'utf-16-le'), ('PerMonitorV2', 'ascii'),
                            ('asInvoker', 'ascii'), ('Microsoft.Windows.Common-Controls', 'ascii')]
           if t.encode(enc) not in data]
if missing:
    print('windows_package_test: the program lacks in its resources: ' + ', '.join(missing), file=sys.stderr)
    sys.exit(1)
PY

# The installer holds the same files as the zip, and its uninstaller.
7z x -y -bso0 -bsp0 "$setup" -o"$work/setup" >/dev/null || fail "7z cannot open the installer"
(cd "$dir" && find . -type f | sort) >"$work/zip.list"
(cd "$work/setup" && find . -type f ! -path './$PLUGINSDIR/*' ! -name 'uninstall.exe' | sort) >"$work/setup.list"
diff -u "$work/zip.list" "$work/setup.list" >"$work/diff" || fail "installer and zip differ: $(cat "$work/diff")"
while read -r f; do
  cmp -s "$dir/$f" "$work/setup/$f" || fail "installer and zip differ in $f"
done <"$work/zip.list"
# The uninstaller is written at install time; the installer lists it. (The Start-menu entry and the
# uninstall record are checked by installing it under Wine: scripts/windows-test.)
7z l -ba "$setup" | grep -qE '(^| )uninstall\.exe$' || fail "the installer carries no uninstall.exe"

[ "$failures" -eq 0 ] || { echo "windows_package_test: $failures failure(s)" >&2; exit 1; }
echo "windows_package_test: ok ($(wc -l <"$work/zip.list") files)"
