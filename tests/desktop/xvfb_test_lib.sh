# Sourced by the tests that draw under Xvfb: skips (exit 77) without xvfb-run, makes a scratch
# folder $tmp removed on exit, and gives fail MESSAGE, which marks the run failed ($status).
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
