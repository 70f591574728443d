#!/usr/bin/env bash
# Both Debian packages on a fresh machine: `apt-get install ./file.deb` into a copy of a bare
# Debian root, which fetches their dependencies from the archive as an operator's machine
# would, then the installed binaries run from their installed paths inside it, and systemd's
# analyzer checks the installed unit (verify and an exposure of 3.0 or less). Needs root
# and the Debian archive; too slow for CI, run it by hand before a release:
#   sudo debootstrap --variant=minbase bookworm /srv/bookworm   # once: the bare root
#   sudo tests/install/fresh_machine.sh /srv/bookworm build
# The bare root is copied, never changed. No systemd runs in a chroot: the server is started
# by hand as its system user.
set -euo pipefail
bare="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
[ -x "$bare/usr/bin/apt-get" ] || { echo "$bare is not a Debian root" >&2; exit 2; }
scratch="$(mktemp -d /tmp/hs-fresh-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/packages" >cpack.log 2>&1) ||
  fail "cpack failed: $(tail -20 "$scratch/cpack.log")"
cp -a "$bare" "$scratch/root"
mkdir -p "$scratch/root/tmp/packages"
cp "$scratch"/packages/*.deb "$scratch/root/tmp/packages/"
cp /etc/resolv.conf "$scratch/root/etc/resolv.conf"

# What an operator types on the new machine, then the installed binaries at work.
cat >"$scratch/root/tmp/on-the-machine.sh" <<'EOF'
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# A server machine has systemd installed (not running here: the unit is only checked).
apt-get install -y -qq systemd >/tmp/apt.log 2>&1 || { tail -30 /tmp/apt.log; exit 1; }
apt-get install -y -qq /tmp/packages/hideandseek-server_*.deb /tmp/packages/hideandseek_*.deb \
  >>/tmp/apt.log 2>&1 || { tail -30 /tmp/apt.log; exit 1; }
echo "installed: $(dpkg-query -W -f '${Package} ${Version}, ' hideandseek hideandseek-server)"
command -v hideandseek-server
command -v hideandseek
hideandseek-server --version
hideandseek --version
id hideandseek
test -f /lib/systemd/system/hideandseek-server.service
# With the binary and the user in place, systemd finds nothing to fault in the unit.
systemd-analyze verify /lib/systemd/system/hideandseek-server.service
systemd-analyze security --offline=true --threshold=30 /lib/systemd/system/hideandseek-server.service |
  tail -1
test -f /etc/hideandseek/server.toml
mkdir -p /var/lib/hideandseek-server && chown hideandseek: /var/lib/hideandseek-server
setpriv --reuid=hideandseek --regid=hideandseek --init-groups hideandseek-server --config /etc/hideandseek/server.toml \
  --data-dir /var/lib/hideandseek-server --relay-port 0 --http-port 0 >/tmp/server.out 2>/tmp/server.err &
pid=$!
for _ in $(seq 200); do
  grep -q "^listening relay=.* http=" /tmp/server.out && break
  kill -0 "$pid" 2>/dev/null || { cat /tmp/server.err; exit 1; }
  sleep 0.05
done
head -1 /tmp/server.out
kill -TERM "$pid" && wait "$pid"
hideandseek --headless --frames 30 --data-dir /tmp/game >/tmp/game.out 2>&1 ||
  { cat /tmp/game.out; exit 1; }
echo "the game ran 30 headless frames"
EOF
# A mount namespace of its own: /proc and /dev go away with it.
unshare --mount --fork sh -c "mount -t proc proc '$scratch/root/proc' &&
  mount --bind /dev '$scratch/root/dev' && chroot '$scratch/root' sh /tmp/on-the-machine.sh" ||
  fail "the packages did not install or run on a fresh machine"
echo "1 passed, 0 failed"
