#!/usr/bin/env bash
# The window under Xvfb (Mesa's llvmpipe, no GPU needed): a bot match in each environment for
# a few seconds, a screenshot of each that must be full of colours and unlike the other; the
# jungle's frame with anti-aliasing asked for; the settings screen before and after a switch;
# the hider in its hiding place, which must show, outlined; then the window's bad input, each
# with exit code 2 and a message that says what to do.
# Usage: smoke.sh GAME_BINARY PNG_STATS_BINARY
set -uo pipefail
game=$1
stats=$2
# shellcheck source=xvfb_test_lib.sh
source "$(dirname "$0")/xvfb_test_lib.sh"
# Sound goes to SDL's null device, so no sound card is needed.
export SDL_AUDIODRIVER=dummy
xvfb() { xvfb-run -a -s "-screen 0 1280x720x24" "$@"; }

for scene in 1 2; do
  shot="$tmp/scene$scene.png"
  xvfb "$game" --data-dir "$tmp/data$scene" --seed 7 --scene "$scene" --bot \
    --screenshot "$shot" --after 5 >"$tmp/log$scene" 2>&1
  rc=$?
  if [ $rc -ne 0 ] || [ ! -f "$shot" ]; then
    fail "scene $scene: exit $rc, screenshot $( [ -f "$shot" ] && echo written || echo missing )"
    cat "$tmp/log$scene"
    continue
  fi
  check_picture "scene $scene's screenshot" "$shot" 1280x720
done
if [ -f "$tmp/scene1.png" ] && [ -f "$tmp/scene2.png" ]; then
  check_worlds_differ "$tmp/scene1.png" "$tmp/scene2.png"
fi

# Anti-aliasing asked for on the software rasteriser (off there by default): the same frame,
# with its edges blended, so it holds more colours than the plain one and differs at edges.
printf '[graphics]\nmsaa = "on"\n' >"$tmp/msaa.toml"
xvfb "$game" --config "$tmp/msaa.toml" --data-dir "$tmp/data-msaa" --seed 7 --scene 1 --bot \
  --screenshot "$tmp/msaa.png" --after 5 >"$tmp/log-msaa" 2>&1 || { fail "msaa screenshot"; cat "$tmp/log-msaa"; }
if [ -f "$tmp/msaa.png" ] && [ -f "$tmp/scene1.png" ]; then
  plain=$("$stats" colors "$tmp/scene1.png")
  smooth=$("$stats" colors "$tmp/msaa.png")
  edges=$("$stats" diff-fine "$tmp/scene1.png" "$tmp/msaa.png")
  [ "$smooth" -gt "$plain" ] || fail "anti-aliasing on: $smooth colours, no more than the $plain without"
  [ "$edges" -ge 10 ] || fail "anti-aliasing on changes only $edges of 100,000 pixels"
  echo "anti-aliasing: $smooth colours against $plain, $edges of 100,000 pixels changed"
fi

# The settings dialog, then the same with the music switched off: the switch's picture changes.
printf '%s\n' '{"wait": 6}' '{"press": "SettingsButton"}' '{"wait": 0.5}' >"$tmp/settings.jsonl"
cp "$tmp/settings.jsonl" "$tmp/music-off.jsonl"
echo '{"press": "ToggleMusic"}' >>"$tmp/music-off.jsonl"
for s in settings music-off; do echo '{"wait": 2}' >>"$tmp/$s.jsonl"; done
for s in settings music-off; do
  xvfb "$game" --data-dir "$tmp/data-$s" --seed 7 --bot --script "$tmp/$s.jsonl" \
    --screenshot "$tmp/$s.png" --after 7.4 >"$tmp/log-$s" 2>&1 || { fail "$s screenshot"; cat "$tmp/log-$s"; }
done
if [ -f "$tmp/settings.png" ] && [ -f "$tmp/music-off.png" ]; then
  changed=$("$stats" diff-fine "$tmp/settings.png" "$tmp/music-off.png")
  [ "$changed" -ge 20 ] || fail "switching the music off changes only $changed of 100,000 pixels of the settings screen"
  echo "the music switch changes $changed of 100,000 pixels of the settings screen"
fi

# The hider's bot sits down in its hiding place on the island (a thicket around it); the bush
# is drawn see-through, so the hider's red shirt shows in the middle of the picture.
printf '%s\n' '{"wait": 16}' >"$tmp/hide.jsonl"
xvfb "$game" --data-dir "$tmp/data-hide" --seed 7 --scene 2 --mode hide --bot --fps 20 \
  --script "$tmp/hide.jsonl" --screenshot "$tmp/hidden.png" --after 15 >"$tmp/log-hide" 2>&1 ||
  { fail "hider screenshot"; cat "$tmp/log-hide"; }
if [ -f "$tmp/hidden.png" ]; then
  red=$("$stats" red "$tmp/hidden.png")
  [ "$red" -ge 300 ] || fail "the hidden hider does not show: only $red red pixels in the middle"
  echo "the hidden hider shows: $red red pixels in the middle"
  # Its white outline is drawn over the see-through thicket around it.
  white=$("$stats" white "$tmp/hidden.png")
  [ "$white" -ge 400 ] || fail "the hidden hider's outline does not show: only $white white pixels in the middle"
  echo "the hidden hider's outline shows: $white white pixels in the middle"
fi

# expect NAME FRAGMENT COMMAND...: exit code 2 and FRAGMENT in what it printed.
expect() {
  local name=$1 fragment=$2
  shift 2
  "$@" >"$tmp/out" 2>&1
  local rc=$?
  [ $rc -eq 2 ] || fail "$name: exit code $rc instead of 2"
  if ! grep -qF -- "$fragment" "$tmp/out"; then
    fail "$name: the message does not mention \"$fragment\":"
    cat "$tmp/out"
  fi
}
expect "no display" "--headless" \
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$game" --data-dir "$tmp/d" --scene 1
printf '[keys]\nmove_up = ["W", "Hyperdrive"]\n' >"$tmp/keys.toml"
expect "bad key binding" "keys.move_up" "$game" --config "$tmp/keys.toml" --data-dir "$tmp/d"
printf '[graphics]\nmsaa = "maybe"\n' >"$tmp/msaa-bad.toml"
expect "bad anti-aliasing setting" "graphics.msaa" "$game" --config "$tmp/msaa-bad.toml" --data-dir "$tmp/d"
printf '[graphics]\nshadow_map_size = 100\n' >"$tmp/shadow-bad.toml"
expect "too small a shadow map" "graphics.shadow_map_size" "$game" --config "$tmp/shadow-bad.toml" --data-dir "$tmp/d"
printf '[graphics]\nfont = "%s/missing.ttf"\n' "$tmp" >"$tmp/font.toml"
expect "missing font" "graphics.font" \
  xvfb "$game" --config "$tmp/font.toml" --data-dir "$tmp/d" --scene 1
# Files that are not fonts: each is refused before the rasteriser reads it.
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
head -c 4096 /dev/urandom >"$tmp/random.ttf"
: >"$tmp/empty.ttf"
printf 'not a font\n' >"$tmp/text.ttf"
[ -f "$dejavu" ] && head -c 200000 "$dejavu" >"$tmp/truncated.ttf"
for bad in random empty text truncated; do
  [ -f "$tmp/$bad.ttf" ] || continue
  printf '[graphics]\nfont = "%s/%s.ttf"\n' "$tmp" "$bad" >"$tmp/bad-font.toml"
  expect "$bad font file" "graphics.font" \
    xvfb "$game" --config "$tmp/bad-font.toml" --data-dir "$tmp/d" --scene 1
done
expect "run ends before the screenshot" "no screenshot written" \
  xvfb "$game" --data-dir "$tmp/d" --scene 1 --seconds 1 --screenshot "$tmp/never.png" --after 3
# Mesa told to offer OpenGL 3.0 only: the driver's refusal is quoted.
expect "no OpenGL 3.3 core" "OpenGL 3.3 core context; the driver" \
  env MESA_GL_VERSION_OVERRIDE=3.0 xvfb-run -a -s "-screen 0 1280x720x24" \
  "$game" --data-dir "$tmp/d" --scene 1

[ $status -eq 0 ] && echo "desktop smoke test passed"
exit $status
