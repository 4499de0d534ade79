#!/usr/bin/env bash
# The Debian package as a user gets it: cpack -G DEB from this build, its control fields and files,
# the menu entries and the AppStream metadata through their validators, then installed into a
# scratch root with dpkg --root (so the machine is left as it was), run from there (--version, a
# capture from an empty directory, man), removed, and nothing left. apt-get's simulation shows that
# the package installs here with the libraries the machine has. With VIEWER_PACKAGE_SYSTEM_TEST=1
# (as root, with no shadeview package installed) it is also installed into the system itself with
# apt-get, run from /usr, purged, and every file of it is checked to be gone.
# Usage: package_test.sh BIN_DIR SOURCE_DIR
set -u
bin_dir=$(cd "$1" && pwd) || exit 1
source_dir=$(cd "$2" && pwd) || exit 1
build_dir=$(dirname "$bin_dir")
export ASAN_OPTIONS=detect_leaks=0
export LANG=C.UTF-8 LC_ALL=C.UTF-8

for tool in cpack dpkg dpkg-deb dpkg-shlibdeps apt-get man desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
failures=0
pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
check() {  # description, command...
  if "${@:2}"; then pass "$1"; else fail "$1"; fi
}

version=$(sed -n 's/^project(shadeview VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
if ! (cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
deb=$(ls "$work"/out/*.deb)
check "one package, named for its version: $(basename "$deb")" [ "$(basename "$deb")" = "shadeview_${version}_$(dpkg --print-architecture).deb" ]

field() { dpkg-deb -f "$deb" "$1"; }
check "Package: shadeview" [ "$(field Package)" = shadeview ]
check "Version: $version, from project()" [ "$(field Version)" = "$version" ]
check "a summary and a description" [ -n "$(field Description | head -1)" ] && [ "$(field Description | wc -l)" -gt 3 ]
depends=$(field Depends)
check "Depends names the C library and the C++ runtime" grep -q 'libc6 (>= [0-9.]*).*libstdc++6' <<<"$depends"
check "Depends names the model import library plgconvert links" grep -q 'libassimp' <<<"$depends"
if [ -e "$build_dir/platform/display/CMakeFiles/viewer_display_window.dir" ]; then
  check "Depends names SDL2 for the window" grep -q 'libsdl2-2.0-0' <<<"$depends"
fi

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files.txt"
for file in /usr/bin/shadeview /usr/bin/smoothview /usr/bin/capture /usr/bin/make_teapot /usr/bin/plgconvert \
            /usr/share/man/man1/shadeview.1.gz /usr/share/man/man1/smoothview.1.gz /usr/share/man/man1/capture.1.gz \
            /usr/share/man/man1/make_teapot.1.gz /usr/share/man/man1/plgconvert.1.gz \
            /usr/share/shadeview/teapot.plg /usr/share/doc/shadeview/copyright /usr/share/doc/shadeview/changelog.gz \
            /usr/share/doc/shadeview/README.md /usr/share/doc/shadeview/docs/layout.md \
            /usr/share/applications/org.shadeview.shadeview.desktop /usr/share/applications/org.shadeview.smoothview.desktop \
            /usr/share/icons/hicolor/128x128/apps/org.shadeview.shadeview.png \
            /usr/share/icons/hicolor/128x128/apps/org.shadeview.smoothview.png \
            /usr/share/metainfo/org.shadeview.shadeview.metainfo.xml /usr/share/mime/packages/shadeview.xml; do
  check "packaged: $file" grep -qxF "$file" "$work/files.txt"
done
check "nothing outside /usr" [ -z "$(grep -v '^/usr\(/\|$\)' "$work/files.txt" | grep -v '^/$')" ]

mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
u="$work/unpacked/usr"
check "the copyright file is the licence" grep -qF "$(sed -n 3p "$source_dir/LICENSE")" "$u/share/doc/shadeview/copyright"
check "the copyright file holds the fonts' licence too" grep -qF "$(head -1 "$source_dir/platform/FONT-LICENSE.txt")" \
  "$u/share/doc/shadeview/copyright"
check "the changelog names this version" grep -q "^shadeview ($version)" <(zcat "$u/share/doc/shadeview/changelog.gz")

# The menu entries and the metadata, as the desktop's own tools read them.
for entry in "$u"/share/applications/*.desktop; do
  name=$(basename "$entry")
  check "desktop-file-validate $name" desktop-file-validate "$entry"
  program=$(sed -n 's/^Exec=\([^ ]*\) .*/\1/p' "$entry")
  check "$name runs a packaged program ($program)" [ -x "$u/bin/$program" ]
  check "$name hands the program the file opened (%f)" grep -q '^Exec=.* %f$' "$entry"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  check "$name: its icon $icon is packaged" [ -s "$u/share/icons/hicolor/128x128/apps/$icon.png" ]
  check "$name: the icon is a 128 x 128 PNG" grep -q 'PNG image data, 128 x 128' <(file "$u/share/icons/hicolor/128x128/apps/$icon.png")
  for type in model/x-plg model/stl model/obj model/gltf+json model/gltf-binary model/x-ply; do
    check "$name opens $type" grep -q "^MimeType=.*$type;" "$entry"
  done
done
check "the viewer's own type is defined with its glob" grep -q '<glob pattern="\*.plg"/>' "$u/share/mime/packages/shadeview.xml"
metainfo="$u/share/metainfo/org.shadeview.shadeview.metainfo.xml"
validate_metainfo() { appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.txt" 2>&1 || { cat "$work/appstream.txt"; return 1; }; }
check "appstreamcli validate --no-net --pedantic" validate_metainfo
check "the metadata has a screenshot" grep -q '<screenshot type="default">' "$metainfo"
check "the metadata's release is this version" grep -q "<release version=\"$version\"" "$metainfo"
for entry in "$u"/share/applications/*.desktop; do
  check "the metadata launches $(basename "$entry")" grep -qF ">$(basename "$entry")</launchable>" "$metainfo"
done

# The icons are capture's pictures of the teapot, as packaging/icons.sh makes them from this build.
if command -v convert >/dev/null && command -v compare >/dev/null; then
  (cd "$source_dir" && bash packaging/icons.sh "$bin_dir" "$work/icons") >"$work/icons.log" 2>&1 || cat "$work/icons.log"
  for icon in org.shadeview.shadeview org.shadeview.smoothview; do
    differ=$(compare -metric AE "$work/icons/$icon.png" "$source_dir/packaging/icons/$icon.png" null: 2>&1)
    check "the icon $icon is what icons.sh makes (pixels that differ: $differ)" [ "$differ" = 0 ]
  done
else
  fail "ImageMagick is not installed"
fi

# The package installs here with what the machine has: nothing else would be installed with it.
apt-get install -s "$deb" >"$work/simulate.txt" 2>&1
check "apt-get would install the package and nothing besides" \
  [ "$(grep -c '^Inst ' "$work/simulate.txt")" = 1 ] && grep -q '^Inst shadeview ' "$work/simulate.txt"

# run_installed ROOT PREFIX LABEL: the programs of an installation, as a user runs them.
run_installed() {
  local root=$1 usr=$2 label=$3
  check "$label: shadeview --version" [ "$("$usr/bin/shadeview" --version 2>&1)" = "shadeview $version" ]
  check "$label: plgconvert --version" [ "$("$usr/bin/plgconvert" --version 2>&1)" = "plgconvert $version" ]
  local empty="$work/empty-$label"
  mkdir -p "$empty"
  (cd "$empty" && "$usr/bin/capture" --frames 5 --keys ",q,+" --out frames) >/dev/null 2>"$work/$label.err"
  check "$label: capture from an empty directory shows the installed teapot" [ -s "$empty/frames/frame-00005.pgm" ]
  "$bin_dir/capture" --object "$source_dir/teapot.plg" --frames 5 --keys ",q,+" --out "$work/built-$label" >/dev/null 2>&1
  check "$label: the installed capture draws what the built one does" \
    cmp -s "$empty/frames/frame-00005.pgm" "$work/built-$label/frame-00005.pgm"
  check "$label: and shows the same start-up screen" cmp -s "$empty/frames/text.txt" "$work/built-$label/text.txt"
  for page in shadeview smoothview capture make_teapot plgconvert; do
    MANWIDTH=100 man -M "$root/usr/share/man" -P cat --warnings "$page" >"$work/$label-$page.txt" 2>"$work/$label-$page.warn"
    check "$label: man $page renders without a warning" [ -s "$work/$label-$page.txt" ] && [ ! -s "$work/$label-$page.warn" ]
  done
  check "$label: man smoothview is the shadeview page" grep -q "shadeview, smoothview" <(tr -s " " <"$work/$label-smoothview.txt")
}

# A scratch root with a dpkg database of its own; the libraries are the machine's, so dpkg is told
# not to look for them there.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
if dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >"$work/dpkg.log" 2>&1; then
  pass "dpkg --root installs the package"
  run_installed "$root" "$root/usr" scratch
  check "dpkg --root removes it" dpkg --root="$root" -P shadeview >>"$work/dpkg.log" 2>&1
  left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print)
  check "nothing is left in the scratch root${left:+: $left}" [ -z "$left" ]
  check "nothing is left under its /usr" [ ! -e "$root/usr" ] || [ -z "$(find "$root/usr" ! -type d)" ]
  check "its dpkg knows the package no more" [ -z "$(dpkg --root="$root" -l shadeview 2>/dev/null | grep '^ii')" ]
else
  cat "$work/dpkg.log"
  fail "dpkg --root installs the package"
fi

if [ "${VIEWER_PACKAGE_SYSTEM_TEST:-}" = 1 ]; then
  if [ "$(id -u)" != 0 ]; then
    fail "VIEWER_PACKAGE_SYSTEM_TEST=1 needs root"
  elif dpkg-query -W -f='${Status}' shadeview 2>/dev/null | grep -q installed; then
    fail "a shadeview package is installed already: not touching it"
  else
    apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=120)
    if "${apt[@]}" install "$deb" >"$work/apt.log" 2>&1; then
      pass "apt-get install ./$(basename "$deb")"
      check "system: shadeview is on PATH" [ "$(command -v shadeview)" = /usr/bin/shadeview ]
      run_installed "" /usr system
      check "system: man finds the page by itself" man -w shadeview >/dev/null
      "${apt[@]}" purge shadeview >>"$work/apt.log" 2>&1
      check "system: apt-get purge removes the package" [ -z "$(dpkg-query -W -f='${Status}' shadeview 2>/dev/null | grep ' installed')" ]
      left=0
      while IFS= read -r file; do
        [ -d "$file" ] && [ ! -L "$file" ] && continue
        if [ -e "$file" ] || [ -L "$file" ]; then echo "left: $file"; left=$((left + 1)); fi
      done <"$work/files.txt"
      check "system: none of the package's files is left ($left)" [ "$left" = 0 ]
      check "system: none of its folders is left" [ ! -e /usr/share/shadeview ] && [ ! -e /usr/share/doc/shadeview ]
    else
      cat "$work/apt.log"
      fail "apt-get install ./$(basename "$deb")"
    fi
  fi
fi

# lintian judges a release build; a sanitizer build's binaries are not what is shipped.
if command -v lintian >/dev/null && grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build_dir/CMakeCache.txt"; then
  lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1
  status=$?
  check "lintian finds no error or warning (status $status)" [ "$status" = 0 ]
  grep -E '^[EW]:' "$work/lintian.txt"
fi

[ "$failures" -eq 0 ] && echo "all package checks passed"
exit $((failures > 0))
