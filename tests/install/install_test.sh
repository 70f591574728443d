#!/usr/bin/env bash
# The installed game and server: `cmake --install` into a scratch root (DESTDIR) and the two
# Debian packages from CPack unpacked into another, each run from there. They must read the
# data installed beside them (a spoilt installed file is named in their refusal), and the
# server's unit must pass systemd's checks when systemd-analyze is here.
# A build without the server (HS_BUILD_SERVER off) installs and packages the game alone.
#   install_test.sh BUILD_DIR [SERVER]    SERVER: the build's HS_BUILD_SERVER (ON or OFF)
set -euo pipefail
build="$1"
with_server="${2:-ON}"
scratch="$(mktemp -d /tmp/hs-install-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs the server installed under ROOT until it prints where it listens (then stops it).
serves() {
  local root="$1" name="$2"
  local out="$scratch/$name.out" err="$scratch/$name.err"
  "$root/usr/bin/hideandseek-server" --relay-port 0 --http-port 0 \
    --data-dir "$scratch/$name-data" >"$out" 2>"$err" &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 200); do
    grep -q "^listening relay=.* http=" "$out" && break
    kill -0 "$pid" 2>/dev/null || fail "$name: the server exited: $(cat "$err")"
    sleep 0.05
  done
  grep -q "^listening relay=.* http=" "$out" || fail "$name: no listening line: $(cat "$err")"
  kill -TERM "$pid"
  wait "$pid" || fail "$name: the server did not stop cleanly: $(cat "$err")"
}

# The installed game plays a few headless frames of the menu.
plays() {
  local root="$1" name="$2"
  "$root/usr/bin/hideandseek" --headless --frames 30 --data-dir "$scratch/$name-game" \
    >"$scratch/$name-game.out" 2>&1 || fail "$name: the game failed: $(cat "$scratch/$name-game.out")"
}

# Both binaries refuse a spoilt copy of their installed data, naming that copy.
reads_installed_data() {
  local root="$1" name="$2" share="$1/usr/share/hideandseek"
  if [ "$with_server" = ON ]; then
    echo "not a remote call!" >>"$share/online/remote_calls.txt"
    if "$root/usr/bin/hideandseek-server" --data-dir "$scratch/$name-bad" --relay-port 0 \
        --http-port 0 >/dev/null 2>"$scratch/$name-bad.err"; then
      fail "$name: a spoilt allow-list was accepted"
    fi
    grep -q "$share/online/remote_calls.txt" "$scratch/$name-bad.err" ||
      fail "$name: the server did not name its installed allow-list: $(cat "$scratch/$name-bad.err")"
  fi
  echo "{" >"$share/menu/menu.json"
  if "$root/usr/bin/hideandseek" --headless --frames 5 --data-dir "$scratch/$name-bad-game" \
      >"$scratch/$name-bad-game.out" 2>&1; then
    fail "$name: a spoilt menu file was accepted"
  fi
  grep -q "$share/menu/menu.json" "$scratch/$name-bad-game.out" ||
    fail "$name: the game did not name its installed menu: $(cat "$scratch/$name-bad-game.out")"
}

# cmake --install into a staging root.
DESTDIR="$scratch/staged" cmake --install "$build" --prefix /usr >/dev/null
game_files=(usr/bin/hideandseek usr/share/hideandseek/menu/menu.json)
server_files=(usr/bin/hideandseek-server usr/share/hideandseek/online/remote_calls.txt
  etc/hideandseek/server.toml lib/systemd/system/hideandseek-server.service)
for f in "${game_files[@]}"; do
  [ -e "$scratch/staged/$f" ] || fail "cmake --install did not install $f"
done
for f in "${server_files[@]}"; do
  if [ "$with_server" = ON ]; then
    [ -e "$scratch/staged/$f" ] || fail "cmake --install did not install $f"
  else
    [ ! -e "$scratch/staged/$f" ] || fail "a build without the server installed $f"
  fi
done
if [ "$with_server" = ON ]; then
  [ "$("$scratch/staged/usr/bin/hideandseek-server" --version)" = "$("$build/hideandseek-server" --version)" ] ||
    fail "the installed server is not the one built"
  serves "$scratch/staged" staged
fi
plays "$scratch/staged" staged
reads_installed_data "$scratch/staged" staged

# The Debian packages, unpacked as dpkg would lay them out.
(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/packages" >cpack.log 2>&1) ||
  fail "cpack failed: $(tail -20 "$scratch/cpack.log")"
version="$("$build/hideandseek" --version | cut -d' ' -f2)"
packages=(hideandseek)
[ "$with_server" = OFF ] || packages+=(hideandseek-server)
for package in "${packages[@]}"; do
  deb="$(ls "$scratch/packages/${package}_${version}_"*.deb)"
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$deb is not $package"
  dpkg-deb -f "$deb" Depends | grep -q "libc6" || fail "$package has no library dependencies"
  dpkg-deb -x "$deb" "$scratch/unpacked"
done
if [ "$with_server" = OFF ]; then
  ! ls "$scratch/packages/hideandseek-server_"*.deb >/dev/null 2>&1 ||
    fail "a build without the server packaged it"
  plays "$scratch/unpacked" unpacked
  reads_installed_data "$scratch/unpacked" unpacked
  echo "1 passed, 0 failed"
  exit 0
fi
server_deb="$(ls "$scratch/packages/hideandseek-server_${version}_"*.deb)"
dpkg-deb -f "$server_deb" Depends | grep -q adduser || fail "the server package needs adduser"
dpkg-deb -e "$server_deb" "$scratch/control"
grep -q "adduser --system" "$scratch/control/postinst" || fail "postinst makes no system user"
grep -qx "/etc/hideandseek/server.toml" "$scratch/control/conffiles" ||
  fail "the settings file is not a conffile"
serves "$scratch/unpacked" unpacked
plays "$scratch/unpacked" unpacked
reads_installed_data "$scratch/unpacked" unpacked

# The unit: hardened (exposure 3.0 or less) and valid, where systemd's analyzer is installed.
unit="$scratch/unpacked/lib/systemd/system/hideandseek-server.service"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze security --offline=true --threshold=30 "$unit" >"$scratch/security.txt" 2>&1 ||
    fail "the unit's exposure is above 3.0: $(grep Overall "$scratch/security.txt")"
  grep -q "^Type=notify" "$unit" || fail "the unit does not wait for readiness"
else
  echo "systemd-analyze is not installed: the unit's checks were skipped"
fi
echo "1 passed, 0 failed"
