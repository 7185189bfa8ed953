#!/usr/bin/env bash
# No include runs from a room to one above it: each room names the rooms it may call.
set -euo pipefail
src="$1/src"
declare -A may=(
  [core]="core"
  [report]="report core"
  [journal]="journal report core"
  [data]="data core"
  [demo]="demo core"
  [export]="export report core"
  [jobs]="jobs data journal report core"
  [ui]="ui jobs export data journal report core"
  [app]="app ui jobs export demo data journal report core"
)
bad=0
for dir in "$src"/*/; do
  room=$(basename "$dir")
  if [ -z "${may[$room]+x}" ]; then
    echo "src/$room: a room with no place in the floors" >&2
    bad=1
    continue
  fi
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$hit")
    if ! grep -qw -- "$target" <<<"${may[$room]}"; then
      echo "${file#$1/}: includes $target/, above $room" >&2
      bad=1
    fi
  done < <(grep -HE '^#include "[a-z_]+/' "$dir"*.h "$dir"*.cpp 2>/dev/null || true)
done
exit $bad
