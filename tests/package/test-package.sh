#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from a build folder, installs it and checks the installed program:
# its command line, the desktop files, the manual pages, files named on its command line
# joining the list, and a conversion of the installed samples. Headless: the window runs on
# Qt's offscreen platform and is worked by the probe library (probe.cpp).
#
#   tests/package/test-package.sh <build folder> <probe library>
#
# Run as root with CI=true (a disposable machine), the package is installed with dpkg and
# removed again; otherwise it is unpacked into a throwaway root, where the installed tree
# works as well because its links are relative.
set -euo pipefail

build=$(realpath "$1")
probe=$(realpath "$2")

work=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/wrenfield-package.XXXXXX")")
installed_with_dpkg=
cleanup() {
  if [ -n "$installed_with_dpkg" ]; then
    dpkg --purge wrenfield >/dev/null || echo "could not remove the package wrenfield" >&2
  fi
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "== $*"; }

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || fail "no package version in $build/CPackConfig.cmake"
app_id=org.example.wrenfield

step "build the package"
if ! (cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log" >&2
  fail "cpack"
fi
deb=$(echo "$work/package/wrenfield_${version}_"*.deb)
[ -f "$deb" ] || fail "no package file in $work/package"

step "control fields"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = wrenfield ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
for dependency in libtiff6 libqt6widgets6 libc6 liblcms2-2; do
  field Depends | grep -Eq "(^|, )$dependency( |,|$)" || fail "Depends lacks $dependency: $(field Depends)"
done
# The changelog and the AppStream metadata name the version being packed.
zcat "$build/dist/changelog.gz" | head -1 | grep -q "^wrenfield ($version) " ||
  fail "the changelog's first entry is not $version"
grep -q "<release version=\"$version\"" "$build/dist/$app_id.metainfo.xml" ||
  fail "the metainfo has no release $version"

if command -v lintian >/dev/null; then
  step "lintian"
  set +e
  # lintian leaves temporary files behind in TMPDIR: let them go with the work folder.
  TMPDIR="$work" lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1
  status=$?
  set -e
  grep -v '^running with root privileges' "$work/lintian" || true
  [ "$status" -eq 0 ] || fail "lintian reports errors or warnings"
else
  echo "(lintian is not installed: skipped)"
fi

root=
if [ "$(id -u)" -eq 0 ] && [ "${CI:-}" = true ] &&
  [ "$(dpkg-query -W -f='${Status}' wrenfield 2>/dev/null || true)" != "install ok installed" ]; then
  step "install with dpkg"
  dpkg -i "$deb" >/dev/null
  installed_with_dpkg=1
else
  step "unpack into a throwaway root"
  root="$work/root"
  dpkg-deb -x "$deb" "$root"
  # Installed, the program's folder belongs to root; for a user it is read-only.
  chmod -R a-w "$root/usr/lib/wrenfield"
fi
prefix="$root/usr"
program_folder="$prefix/lib/wrenfield"
samples="$program_folder/Samples"

step "installed files"
[ "$(readlink "$prefix/bin/wrenfield")" = ../lib/wrenfield/wrenfield ] ||
  fail "$prefix/bin/wrenfield is not the relative link to the program"
for file in wrenfield HAND-M.CUR drag.ico "Samples/Sample Fax.tif"; do
  [ -f "$program_folder/$file" ] || fail "missing $program_folder/$file"
done
for size in 16 22 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png"
  [ "$(head -c 4 "$icon" | tail -c 3)" = PNG ] || fail "no PNG icon at $icon"
done
grep -q "<svg " "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" || fail "no scalable icon"
[ -f "$prefix/share/doc/wrenfield/copyright" ] || fail "no copyright file"

step "desktop entry and AppStream metadata"
desktop="$prefix/share/applications/$app_id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
grep -qx 'Exec=wrenfield %F' "$desktop" || fail "the desktop entry does not start wrenfield with files"
grep -qx 'MimeType=image/tiff;' "$desktop" || fail "the desktop entry does not take TIFF files"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry names another icon"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli validate"

step "manual pages"
for page in wrenfield wrenfield-convert; do
  file="$prefix/share/man/man1/$page.1.gz"
  [ -f "$file" ] || fail "no manual page $file"
  # As lintian reads them: any warning from groff is a fault.
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done

step "command lines"
out=$("$prefix/bin/wrenfield-convert" --version)
[[ "$out" == "wrenfield-convert $version (LIBTIFF, Version "* ]] || fail "wrenfield-convert --version: $out"
out=$("$prefix/bin/wrenfield" --version)
[ "$out" = "wrenfield $version" ] || fail "wrenfield --version: $out"
"$prefix/bin/wrenfield" --help | grep -q '^Usage: wrenfield ' || fail "wrenfield --help"
# No display at all: an unknown option must be refused before anything of the window starts.
set +e
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$prefix/bin/wrenfield" --no-such-option 2>"$work/stderr")
status=$?
set -e
[ "$status" -eq 2 ] || fail "wrenfield --no-such-option exited with $status: $(cat "$work/stderr")"
[ -z "$out" ] || fail "wrenfield --no-such-option wrote to stdout: $out"
grep -q "unknown option '--no-such-option'" "$work/stderr" || fail "no usage message: $(cat "$work/stderr")"

# Starts the installed program offscreen with the probe, from the folder given first.
run_probe() {
  local name=$1 folder=$2 script=$3
  shift 3
  mkdir -p "$work/$name.temp"
  chmod 700 "$work/$name.temp"
  if ! (cd "$folder" && timeout 300 env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/$name.config" \
    TEMP="$work/$name.temp" LD_PRELOAD="$probe" WRENFIELD_PROBE_SCRIPT="$script" \
    WRENFIELD_PROBE_REPORT="$work/$name.report" "$@" >"$work/$name.log" 2>&1); then
    cat "$work/$name.log" "$work/$name.report" >&2 || true
    fail "the installed program, run $name"
  fi
  grep -q '^done' "$work/$name.report" || fail "run $name did not finish: $(cat "$work/$name.report")"
}
entries() { sed -n 's/^entry\t//p' "$work/$1.report"; }
messages() { sed -n 's/^message\t//p' "$work/$1.report"; }

snapshot() { (cd "$program_folder" && find . -printf '%p %s %T@ %m\n' | sort); }
snapshot >"$work/before"

step "files on the command line join the list"
mkdir "$work/files"
odd="-odd 'name' \"quoted\" \$HOME é ü 東.tif"
cp "$samples/Sample Fax.tif" "$work/files/$odd"
run_probe arguments "$work/files" $'expect-entries 3\ndump\nquit' \
  "$prefix/bin/wrenfield" "$samples/Sample Fax.tif" -- "$odd" "not here.tif"
printf '%s\n' "$samples/Sample Fax.tif" "$work/files/$odd" "$work/files/not here.tif" >"$work/expected"
entries arguments | diff -u "$work/expected" - || fail "the list does not hold the command line's files"

step "convert the installed samples through the installed program"
mkdir "$work/out"
run_probe samples "$work" "$(printf '%s\n' 'click Load Sample/Example Files' 'answer No' 'expect-entries 4' \
  dump "type $work/out/" 'click Save results to this folder:' 'click Start Converting' 'answer OK' quit)" \
  "$prefix/bin/wrenfield"
# Found through the link on the PATH: the program knows its real folder.
for sample in "Sample Fax" "Sample Grey Chart" "Sample Letter - 3 pages" "Sample Photo"; do
  entries samples | grep -qxF "$samples/$sample.tif" || fail "the samples are not listed: $(entries samples)"
done
[ "$(messages samples | tail -1)" = "Done." ] || fail "the run ended with: $(messages samples)"
for bmp in "Sample Fax_1" "Sample Grey Chart_1" "Sample Letter - 3 pages_1" "Sample Letter - 3 pages_2" \
  "Sample Letter - 3 pages_3" "Sample Photo_1"; do
  [ "$(head -c 2 "$work/out/$bmp.bmp" 2>/dev/null)" = BM ] || fail "no BMP $bmp.bmp: $(ls "$work/out")"
done
[ "$(find "$work/out" -type f | wc -l)" -eq 6 ] || fail "unexpected files: $(ls "$work/out")"

step "convert the installed samples without a window, a display or the settings"
mkdir "$work/batch" "$work/batch.temp"
chmod 700 "$work/batch.temp"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TEMP="$work/batch.temp" \
  XDG_CONFIG_HOME="$work/batch.config" "$prefix/bin/wrenfield" --convert --output "$work/batch" "$samples" \
  2>"$work/batch.log" || fail "wrenfield --convert: $(cat "$work/batch.log")"
diff -u <(ls "$work/out") <(ls "$work/batch") || fail "wrenfield --convert wrote other files than the window"
[ ! -e "$work/batch.config" ] || fail "wrenfield --convert touched the settings"
[ -z "$(ls -A "$work/batch.temp")" ] || fail "wrenfield --convert left files behind: $(ls -A "$work/batch.temp")"

step "nothing was written into the program's folder"
snapshot | diff -u "$work/before" - || fail "the program's folder changed"

echo "package test passed: $(basename "$deb") ($(stat -c %s "$deb") bytes)"
