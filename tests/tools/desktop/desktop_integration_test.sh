#!/usr/bin/env bash
# desktop_integration_test.sh SOURCE_DIR BUILD_DIR WORK_DIR
# Exit 77 (skipped) when a desktop tool is missing.
set -euo pipefail
src=$1 build=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in desktop-file-validate update-mime-database xdg-mime gio; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/install-deps)"
    exit 77
  fi
done

desktop-file-validate "$src/data/desktop/example.tellivar.lumivex.desktop" || fail "the menu entry does not validate"

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }

# The program and what it looks for beside itself.
[ -x "$prefix/bin/lumivex" ] || fail "bin/lumivex is missing"
[ "$(readlink -f "$prefix/bin/lumivex")" = "$(readlink -f "$prefix/lib/lumivex/lumivex")" ] ||
  fail "bin/lumivex does not lead to lib/lumivex/lumivex"
for f in lib/lumivex/Data_lvx/models.dat lib/lumivex/langs/english.lng share/applications/example.tellivar.lumivex.desktop \
         share/mime/packages/lumivex.xml share/icons/hicolor/scalable/apps/lumivex.svg \
         share/icons/hicolor/48x48/apps/lumivex.png \
         share/icons/hicolor/scalable/mimetypes/application-x-lumivex-project.svg \
         share/icons/hicolor/32x32/mimetypes/application-x-lumivex-project.png; do
  [ -s "$prefix/$f" ] || fail "$f is missing"
done
desktop-file-validate "$prefix/share/applications/example.tellivar.lumivex.desktop" || fail "the installed entry does not validate"

# The installed program, started through its link without a display and without the build's data,
# finds its data beside itself: a sample project renders.
if [ -f "$build/examples/card.lvp" ]; then
  env -u DISPLAY -u LUMIVEX_DATA HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
    XDG_STATE_HOME="$work/home/state" "$prefix/bin/lumivex" -b "$build/examples/card.lvp" \
    -res "$work/card.png" >"$work/render.log" 2>&1 || { cat "$work/render.log"; fail "the installed program"; }
  [ -s "$work/card.png" ] || { cat "$work/render.log"; fail "the installed program rendered nothing"; }
fi

# The project type as a desktop sees it (GNOME and others ask GLib, which reads the shared MIME data).
update-mime-database "$prefix/share/mime"
printf 'not a project, only a name\n' >"$work/some.lvp"
cp "$work/some.lvp" "$work/Some.LVP"
export XDG_DATA_DIRS=$prefix/share XDG_DATA_HOME=$work/no-home XDG_CURRENT_DESKTOP=GNOME
for file in "$work/some.lvp" "$work/Some.LVP"; do
  type=$(xdg-mime query filetype "$file")
  [ "$type" = application/x-lumivex-project ] || fail "xdg-mime gives '$type' for $file"
done
printf 'x\n' >"$work/other.txt"
type=$(xdg-mime query filetype "$work/other.txt")
[ "$type" != application/x-lumivex-project ] || fail "a text file is taken for a project"
echo "desktop integration ok"
