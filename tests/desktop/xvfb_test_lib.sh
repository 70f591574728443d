# Sourced by the tests that draw under Xvfb: skips (exit 77) without xvfb-run, makes a scratch
# folder $tmp removed on exit, and gives fail MESSAGE, which marks the run failed ($status),
# and the picture checks below. $stats must name the png_stats binary.
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing (scripts/bootstrap installs xvfb and xauth)"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# check_picture NAME FILE SIZE: FILE is SIZE (WxH) and full of colours, not a blank frame.
check_picture() {
  local size colors
  size=$("$stats" size "$2")
  [ "$size" = "$3" ] || fail "$1 is $size, not $3"
  colors=$("$stats" colors "$2")
  [ "$colors" -ge 2000 ] || fail "$1 has only $colors distinct colours (blank?)"
  echo "$1: $size, $colors colours"
}
# check_worlds_differ JUNGLE ISLAND: the two worlds' pictures are unlike each other.
check_worlds_differ() {
  local differ
  differ=$("$stats" diff "$1" "$2")
  [ "$differ" -ge 30 ] || fail "the jungle and the island differ in only $differ% of the pixels"
  echo "jungle and island differ in $differ% of the pixels"
}
