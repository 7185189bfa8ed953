#!/usr/bin/env bash
# Compiles the Windows resource script with the MinGW resource compiler, as a Windows build does,
# and reads back the version record and the manifest from the compiled resources.
# Usage: windows_resources_test.sh WINDRES C-PREPROCESSOR-COMPILER SCRIPT-DIR
set -euo pipefail
windres=$1
compiler=$2
dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "windows_resources_test: $*" >&2; exit 1; }

cd "$work"  # the script finds its manifest through the include folder, as in the build
"$windres" --preprocessor="$compiler" --preprocessor-arg=-E --preprocessor-arg=-xc \
  --preprocessor-arg=-DRC_INVOKED -I "$dir" -i "$dir/ledora_autosave.rc" -O res -o ledora_autosave.res
"$windres" -J res -i ledora_autosave.res -O rc -o back.rc

expect() { grep -Fq -- "$1" back.rc || fail "compiled resources lack: $1"; }
expect 'FILEVERSION 1, 0, 0, 0'
expect 'PRODUCTVERSION 1, 0, 0, 0'
expect 'VALUE "FileDescription", "ledora_autosave"'
expect 'VALUE "ProductName", "ledora_autosave"'
expect 'VALUE "FileVersion", "1.0.0.0"'
expect 'VALUE "ProductVersion", "1.0.0.0"'
expect '1 24 /* RT_MANIFEST */'
expect 'PerMonitorV2'
expect 'level=""asInvoker""'
expect 'name=""Microsoft.Windows.Common-Controls"" version=""6.0.0.0""'
# The manifest must be well-formed XML, or Windows refuses to start the program.
/usr/bin/python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$dir/ledora_autosave.manifest" ||
  fail "manifest is not well-formed XML"
echo "windows_resources_test: ok"
