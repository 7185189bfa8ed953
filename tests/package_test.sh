#!/usr/bin/env bash
# Builds the .deb from a build tree and checks what a Debian machine gets from it: the name,
# version and dependencies apt resolves, the files in place, and a program that starts.
# Usage: package_test.sh CPACK BUILD-DIR
set -euo pipefail
cpack=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
fi
debs=("$work"/out/ledora-autosave_1.4_*.deb)
[ -f "${debs[0]}" ] || fail "no ledora-autosave_1.4_*.deb in $(ls "$work/out")"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ledora-autosave ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.4 ] || fail "Version: $(field Version)"
depends=$(field Depends)
mapfile -t names < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
depends_on() {
  local name
  for name in "${names[@]}"; do
    [[ $name == "$1" || $name =~ ^"$1"[0-9]+$ ]] && return 0  # libxlsxwriter: libxlsxwriter4
  done
  return 1
}
# Found by the library scan (Qt, libxlsxwriter, the C++ runtime) and named for what is loaded at run time.
for package in libqt6core6 libqt6widgets6 libqt6sql6 libxlsxwriter libstdc++6 \
               libqt6sql6-sqlite libqt6sql6-odbc qt6-translations-l10n qt6-qpa-plugins fonts-nanum-coding; do
  depends_on "$package" || fail "Depends lacks $package: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ./usr/bin/ledora_autosave \
            ./usr/share/applications/ledora_autosave.desktop \
            ./usr/share/icons/hicolor/scalable/apps/ledora_autosave.svg \
            ./usr/share/icons/hicolor/48x48/apps/ledora_autosave.png \
            ./usr/share/icons/hicolor/256x256/apps/ledora_autosave.png \
            ./usr/share/man/man1/ledora_autosave.1.gz; do
  grep -qxF "$path" <<<"$contents" || fail "missing $path in: $contents"
done

dpkg-deb -x "$deb" "$work/root"
version=$("$work/root/usr/bin/ledora_autosave" --version)
[ "$version" = "ledora_autosave 1.4" ] || fail "--version printed: $version"
desktop-file-validate "$work/root/usr/share/applications/ledora_autosave.desktop" || fail "invalid menu entry"
grep -qx 'Exec=ledora_autosave' "$work/root/usr/share/applications/ledora_autosave.desktop" || fail "menu entry runs something else"
for size in 48 256; do
  file -b "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/ledora_autosave.png" |
    grep -q "^PNG image data, $size x $size" || fail "icon ${size}x${size} is not a PNG of that size"
done
gzip -dc "$work/root/usr/share/man/man1/ledora_autosave.1.gz" | grep -q '^\.TH LEDORA_AUTOSAVE 1' || fail "manual page"
echo "package_test: $(basename "$deb") ok"
