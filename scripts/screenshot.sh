#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the README's screenshots of the main window: the program is started in a virtual
# screen with settings of its own, the sample files are added through the file dialog as a
# user would add them, and the window is saved as docs/screenshot.png. Then the same on a
# dark desktop (GNOME's Adwaita dark through Qt's GTK 3 platform theme), with the files
# given on the command line, saved as docs/screenshot-dark.png. Run it again whenever the
# window changes.
#
#   scripts/screenshot.sh [build folder]     (default: build/ci, built if needed)
# Needs: xvfb, xauth, xdotool, imagemagick; for the dark picture qt6-gtk-platformtheme and
# gnome-themes-extra (Debian packages).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/ci}
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "$0: needs $tool (apt-get install xvfb xauth xdotool imagemagick)" >&2; exit 1; }
done
if [ "$build" = build/ci ]; then
  cmake --preset ci >/dev/null
  cmake --build --preset ci --target wrenfield >/dev/null
fi

# A fixed folder, so the paths in the picture stay the same from one take to the next.
scratch=/tmp/wrenfield-screenshot
rm -rf "$scratch"
trap 'rm -rf "$scratch"' EXIT
user=$scratch/alex
mkdir -p "$user/Desktop" "$user/Scans"
cp "$build/src/app/Samples/"*.tif "$user/Scans/"

# Inside the virtual screen: start, add the scans through "Add TIFF File(s)" as a user
# would (or start with the files given to this script), rest the pointer on the list, take
# the window.
cat >"$scratch/take.sh" <<'INNER'
set -euo pipefail
"$WRENFIELD" "$@" &
pid=$!
window=$(xdotool search --sync --onlyvisible --pid "$pid" --name '^Wrenfield$' | tail -1)
sleep 1
if [ $# -eq 0 ]; then
  # "Add TIFF File(s)" sits at 120, 3250 twips (8, 217 px) and is 256 x 27 px.
  xdotool mousemove --window "$window" 136 230 click 1
  sleep 1
  xdotool type --delay 5 "$SCANS"
  xdotool key Return
  sleep 0.5
  xdotool type --delay 5 '"Sample Letter - 3 pages.tif" "Sample Photo.tif" "Sample Fax.tif" "Sample Grey Chart.tif"'
  xdotool key Return
  sleep 1
fi
xdotool mousemove --window "$window" 300 150
sleep 0.5
import -window "$window" "$SHOT"
kill "$pid"
INNER
take() {
  local shot=$1
  shift
  HOME=$user XDG_CONFIG_HOME=$user/.config WRENFIELD=$PWD/$build/src/app/wrenfield SCANS=$user/Scans \
    SHOT=$PWD/docs/$shot xvfb-run -a -s "-screen 0 800x600x24" bash "$scratch/take.sh" "$@" 2>/dev/null
  echo "Saved docs/$shot"
}
take screenshot.png

# The dark desktop's own file dialog is GTK's, so the scans come on the command line.
for p in qt6-gtk-platformtheme gnome-themes-extra; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    echo "$0: the dark picture needs $p (apt-get install qt6-gtk-platformtheme gnome-themes-extra)" >&2
    exit 1
  fi
done
rm -rf "$user/.config"
QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark take screenshot-dark.png \
  "$user/Scans/Sample Letter - 3 pages.tif" "$user/Scans/Sample Photo.tif" "$user/Scans/Sample Fax.tif" \
  "$user/Scans/Sample Grey Chart.tif"
