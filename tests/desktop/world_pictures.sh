#!/usr/bin/env bash
# The world-pictures tool under Xvfb: both pictures written at their size, full of colours and
# unlike each other; a folder that does not exist is refused with exit code 2.
# Usage: world_pictures.sh TOOL_BINARY PNG_STATS_BINARY
set -uo pipefail
tool=$1
stats=$2
# shellcheck source=xvfb_test_lib.sh
source "$(dirname "$0")/xvfb_test_lib.sh"
xvfb-run -a -s "-screen 0 1280x720x24" "$tool" --out "$tmp" >"$tmp/log" 2>&1 || { fail "exit $?"; cat "$tmp/log"; }
for picture in env_jungle env_island; do
  file="$tmp/$picture.png"
  [ -f "$file" ] || { fail "$picture.png not written"; continue; }
  check_picture "$picture.png" "$file" 960x560
done
if [ -f "$tmp/env_jungle.png" ] && [ -f "$tmp/env_island.png" ]; then
  check_worlds_differ "$tmp/env_jungle.png" "$tmp/env_island.png"
fi
"$tool" --out "$tmp/missing" >/dev/null 2>"$tmp/err"
rc=$?
[ $rc -eq 2 ] && grep -q "does not exist" "$tmp/err" || fail "a folder that does not exist: exit $rc, $(cat "$tmp/err")"
exit $status
