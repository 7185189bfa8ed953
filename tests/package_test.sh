#!/usr/bin/env bash
# Builds the .deb from a build tree and checks what a Debian machine gets from it: the name,
# version and dependencies apt resolves, the files in place, a program that starts, and a package
# that lintian passes without an error or a warning (nor missing hardening).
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
debs=("$work"/out/ledora-autosave_*.deb)
[ -f "${debs[0]}" ] || fail "no ledora-autosave_*.deb in $(ls "$work/out")"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ledora-autosave ] || fail "Package: $(field Package)"
version=$(field Version)
[[ $version =~ ^1\.4\.0(\+git[0-9]+\.[0-9a-f]+)?$ ]] || fail "Version: $version"
[ "$(basename "$deb")" = "ledora-autosave_${version}_$(dpkg --print-architecture).deb" ] || fail "file name: $deb"
# apt takes it as an upgrade of the packages built before the version grew.
dpkg --compare-versions "$version" gt 1.4 || fail "Version $version is not above 1.4"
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
               libqt6sql6-sqlite libqt6sql6-odbc qt6-translations-l10n qt6-qpa-plugins fonts-nanum; do
  depends_on "$package" || fail "Depends lacks $package: $depends"
done
# fonts-nanum-coding is an empty transitional package; a recommended xdg-utils would bring perl.
! depends_on fonts-nanum-coding || fail "Depends names fonts-nanum-coding: $depends"
[ -z "$(field Recommends)" ] || fail "Recommends: $(field Recommends)"
grep -qw xdg-utils <<<"$(field Suggests)" || fail "Suggests lacks xdg-utils: $(field Suggests)"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ./usr/bin/ledora_autosave \
            ./usr/share/applications/ledora_autosave.desktop \
            ./usr/share/icons/hicolor/scalable/apps/ledora_autosave.svg \
            ./usr/share/icons/hicolor/48x48/apps/ledora_autosave.png \
            ./usr/share/icons/hicolor/256x256/apps/ledora_autosave.png \
            ./usr/share/man/man1/ledora_autosave.1.gz \
            ./usr/share/metainfo/io.github.ledora_autosave.metainfo.xml \
            ./usr/share/doc/ledora-autosave/copyright \
            ./usr/share/doc/ledora-autosave/changelog.gz \
            ./usr/share/doc/ledora-autosave/README.md.gz \
            ./usr/share/doc/ledora-autosave/sql/site-schema.oracle.sql \
            ./usr/share/doc/ledora-autosave/sql/site-schema.postgresql.sql \
            ./usr/share/doc/ledora-autosave/sql/site-schema.sqlite.sql \
            ./usr/share/doc/ledora-autosave/examples/0-master/setting.inf \
            ./usr/share/systemd/user/ledora_autosave@.service \
            ./usr/share/systemd/user/ledora_autosave@.timer; do
  grep -qxF "$path" <<<"$contents" || fail "missing $path in: $contents"
done

dpkg-deb -x "$deb" "$work/root"
printed=$("$work/root/usr/bin/ledora_autosave" --version)
[ "$printed" = "ledora_autosave 1.4 ($version)" ] || fail "--version printed: $printed"
doc=$work/root/usr/share/doc/ledora-autosave
changelog=$(gzip -dc "$doc/changelog.gz")
[[ $(head -n1 <<<"$changelog") == "ledora-autosave ($version) "* ]] || fail "changelog: $changelog"
[[ $(tail -n1 <<<"$changelog") == " -- $(field Maintainer)  "* ]] || fail "changelog signed by another: $changelog"
grep -qx 'License: Expat' "$doc/copyright" || fail "copyright names no licence of its own"
for linked in 'Qt 6' libxlsxwriter; do
  grep -q "$linked" "$doc/copyright" || fail "copyright does not name $linked"
done
cmp -s "$doc/examples/0-master/setting.inf" <(printf 'dbserver/\n') || fail "example settings file"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/io.github.ledora_autosave.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "AppStream record not valid"; }
desktop-file-validate "$work/root/usr/share/applications/ledora_autosave.desktop" || fail "invalid menu entry"
grep -qx 'Exec=ledora_autosave' "$work/root/usr/share/applications/ledora_autosave.desktop" || fail "menu entry runs something else"
for size in 48 256; do
  file -b "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/ledora_autosave.png" |
    grep -q "^PNG image data, $size x $size" || fail "icon ${size}x${size} is not a PNG of that size"
done
gzip -dc "$work/root/usr/share/man/man1/ledora_autosave.1.gz" | grep -q '^\.TH LEDORA_AUTOSAVE 1' || fail "manual page"
# Unattended runs: the user service runs the installed program quietly, its timer is there to be
# enabled, and nothing enables it (no link into timers.target.wants).
units=$work/root/usr/share/systemd/user
grep -qx 'ExecStart=/usr/bin/ledora_autosave %i --quiet' "$units/ledora_autosave@.service" || fail "service runs something else"
grep -qx 'Type=oneshot' "$units/ledora_autosave@.service" || fail "service is no oneshot"
grep -qx 'SuccessExitStatus=3' "$units/ledora_autosave@.service" || fail "a stop on request fails the service"
grep -qx 'OnCalendar=.*' "$units/ledora_autosave@.timer" || fail "timer without a time"
grep -qx 'WantedBy=timers.target' "$units/ledora_autosave@.timer" || fail "timer cannot be enabled"
! grep -q '\.wants/' <<<"$contents" || fail "the package enables a unit: $(grep '\.wants/' <<<"$contents")"
sections=$(readelf -SW "$work/root/usr/bin/ledora_autosave") || fail "readelf cannot read the program"
! grep -qF ' .comment ' <<<"$sections" || fail "the program keeps its .comment section"

# Errors and warnings fail; of the notes, those of missing hardening and needless sections too.
lintian -I --no-cfg "$deb" >"$work/lintian.log" 2>&1 || true
if grep -E '^(E|W): |^I: [^ ]+: (hardening-|binary-has-unneeded-section)' "$work/lintian.log" >&2; then
  fail "lintian found the above"
fi
grep -vE '^(N|P|I|O): |^running with root privileges is not recommended!$' "$work/lintian.log" >&2 &&
  fail "lintian said something unexpected (above)"
# A source tree without git history (a tarball) still builds, as version 1.4.0.
mkdir "$work/tarball"
"$(dirname "$cpack")/cmake" -DSOURCE_DIR="$work/tarball" -DOUT_DIR="$work/tarball/version" -DBASE=1.4.0 \
  -DPACKAGE=ledora-autosave "-DMAINTAINER=$(field Maintainer)" -DGIT="$(command -v git || true)" -DGZIP="$(command -v gzip)" \
  -P "$(dirname "$0")/../packaging/build_version.cmake" || fail "no version without git history"
grep -qx '#define LEDORA_BUILD_VERSION "1.4.0"' "$work/tarball/version/build_version.h" ||
  fail "version without git history: $(cat "$work/tarball/version/build_version.h")"
gzip -dc "$work/tarball/version/changelog.gz" | head -n1 | grep -qxF 'ledora-autosave (1.4.0) unstable; urgency=medium' ||
  fail "changelog without git history"

echo "package_test: $(basename "$deb") ok"
