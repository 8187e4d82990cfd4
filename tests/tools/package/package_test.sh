#!/usr/bin/env bash
# package_test.sh SOURCE_DIR BUILD_DIR WORK_DIR
# Exit 77 (skipped) when a packaging tool is missing.
set -euo pipefail
src=$1 build=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps lintian appstreamcli man; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/install-deps)"
    exit 77
  fi
done
rm -rf "$work"
mkdir -p "$work"

BUILD_DIR=$build "$src/scripts/package" >"$work/package.log" 2>&1 || { cat "$work/package.log"; fail "scripts/package"; }
cat "$work/package.log"
deb=$(ls "$build"/package/lumivex_*.deb)

# What the package holds.
dpkg-deb -c "$deb" >"$work/contents.txt"
for f in ./usr/bin/lumivex ./usr/lib/lumivex/lumivex ./usr/lib/lumivex/lumivex-import \
         ./usr/lib/lumivex/modules/lumivex-windows.so \
         ./usr/lib/lumivex/Data_lvx/models.dat \
         ./usr/lib/lumivex/Data_lvx/templates.dat ./usr/lib/lumivex/langs/english.lng \
         ./usr/share/applications/example.tellivar.lumivex.desktop ./usr/share/mime/packages/lumivex.xml \
         ./usr/share/icons/hicolor/scalable/apps/lumivex.svg ./usr/share/icons/hicolor/48x48/apps/lumivex.png \
         ./usr/share/icons/hicolor/48x48/mimetypes/application-x-lumivex-project.png \
         ./usr/share/man/man1/lumivex.1.gz ./usr/share/metainfo/example.tellivar.lumivex.metainfo.xml \
         ./usr/share/doc/lumivex/copyright ./usr/share/doc/lumivex/changelog.gz; do
  grep -q " $f\( \|$\)" "$work/contents.txt" || fail "$f is not in the package"
done
# Nothing of the tests, benchmarks or build helpers.
if grep -E 'gtest|gmock|benchmark|/include/|\.a$' "$work/contents.txt"; then fail "build-only files in the package"; fi

# The control data: dependencies found by dpkg-shlibdeps, ffmpeg suggested.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libosmesa6 libwxgtk3.2 libpng16-16 libassimp5; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Suggests)" = ffmpeg ] || fail "ffmpeg is not suggested"
[[ $(dpkg-deb -f "$deb" Recommends) == *libavcodec59* ]] || fail "the MP4 writer's libraries are not recommended"

# Unpacked into a scratch root, the program renders a sample project with its own data, exactly as the
# program of the build tree does.
root=$work/root
dpkg-deb -x "$deb" "$root"
[ "$(readlink "$root/usr/bin/lumivex")" = ../lib/lumivex/lumivex ] || fail "usr/bin/lumivex is no relative link"
run() {  # run HOME-NAME PROGRAM ARGS...
  local home=$work/$1
  shift
  env -u DISPLAY -u LUMIVEX_DATA HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" "$@"
}
run home-pkg "$root/usr/bin/lumivex" -b "$build/examples/card.lvp" -iw 320 -ih 240 -res "$work/pkg.png" \
  >"$work/pkg.log" 2>&1 || { cat "$work/pkg.log"; fail "the unpacked program"; }
run home-build "$build/lumivex" -b "$build/examples/card.lvp" -iw 320 -ih 240 -res "$work/build.png" \
  >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the built program"; }
[ -s "$work/pkg.png" ] || fail "the unpacked program rendered nothing"
cmp "$work/pkg.png" "$work/build.png" || fail "the unpacked program renders a different picture"

# Its short help lists the batch options; its manual page renders.
run home-pkg "$root/usr/bin/lumivex" --help >"$work/help.txt" || fail "lumivex --help"
grep -q -- "-imagewidth" "$work/help.txt" || fail "--help does not list the batch options"
zcat "$root/usr/share/man/man1/lumivex.1.gz" >"$work/lumivex.1"
MANWIDTH=80 man --warnings -l "$work/lumivex.1" >"$work/man.txt" 2>"$work/man.err" || fail "man -l"
[ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "the manual page has warnings"; }
grep -q "EXIT STATUS" "$work/man.txt" || fail "the manual page did not render"
# The software-centre entry: valid, named after the menu entry, providing the entry's file type, and its
# screenshot is the one kept in the sources, with the size it states.
metainfo=$root/usr/share/metainfo/example.tellivar.lumivex.metainfo.xml
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "the installed metainfo does not validate"
id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
[ -f "$root/usr/share/applications/$id.desktop" ] || fail "no menu entry $id.desktop for the metainfo id"
mime=$(sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$metainfo")
grep -q "^MimeType=.*$mime;" "$root/usr/share/applications/$id.desktop" || fail "the entry does not open $mime"
shot=$src/data/desktop/screenshots/main-window.png
if command -v identify >/dev/null; then
  size=$(identify -format '%w" height="%h' "$shot")
  grep -q "width=\"$size\"" "$metainfo" || fail "the screenshot's size in the metainfo is not $size"
fi
echo "package ok: $deb"
