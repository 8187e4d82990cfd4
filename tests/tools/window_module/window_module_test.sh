#!/usr/bin/env bash
# window_module_test.sh PROGRAM MODULE WORK_DIR
# Exit 77 (skipped) when binutils are missing.
set -euo pipefail
program=$1 module=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in readelf nm; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
toolkit='libwx_|libgtk-3|libgdk-3|libgio-2|libX11|libXtst'

# The program itself links no toolkit library; the module does.
readelf -d "$program" | grep NEEDED >"$work/program-needed.txt"
if grep -E "$toolkit" "$work/program-needed.txt"; then fail "the program links the window toolkit"; fi
readelf -d "$module" | grep "NEEDED.*libwx_" >/dev/null || fail "the module does not link wxWidgets"

# A headless batch loads nothing of it (the loader names every object it maps).
env -u DISPLAY LD_DEBUG=files HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
  XDG_STATE_HOME="$work/home/state" "$program" -b "$work/nothing-*.lvp" >"$work/batch.log" 2>&1 || true
grep -q 'No file matches' "$work/batch.log" || { cat "$work/batch.log"; fail "the headless batch did not run"; }
if grep -E "file=.*($toolkit|lumivex-windows)" "$work/batch.log"; then
  fail "a headless batch loaded the toolkit"
fi

# A display that cannot be opened: start-up opens the module (RTLD_NOW: every symbol it takes from the
# program must bind), the toolkit fails to start and the batch goes on headless, without a word about
# the module.
env DISPLAY=:lumivex-no-such-display LD_DEBUG=files HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
  XDG_STATE_HOME="$work/home/state" "$program" -b "$work/nothing-*.lvp" >"$work/display.log" 2>&1 || true
grep -q 'No file matches' "$work/display.log" || { cat "$work/display.log"; fail "the batch did not run"; }
grep -q 'file=.*lumivex-windows.so.*dynamically loaded' "$work/display.log" ||
  fail "start-up with a display did not open the module"
if grep 'windows are not available' "$work/display.log"; then fail "the module did not load"; fi

# No core object in the module: a symbol defined by both (not a shared inline or template copy, which
# the loader unifies) would be a second object over the program's, its constructor run twice.
nm -D --defined-only "$program" | awk '{print $3}' | sort -u >"$work/program-symbols.txt"
nm -D --defined-only "$module" | awk '$2 ~ /^[TDBR]$/ {print $3}' | sort -u >"$work/module-symbols.txt"
comm -12 "$work/program-symbols.txt" "$work/module-symbols.txt" >"$work/both.txt"
if [ -s "$work/both.txt" ]; then
  c++filt <"$work/both.txt" | head -20
  fail "symbols defined in both the program and the module"
fi
# The module's one entry.
nm -D --defined-only "$module" | grep " T LumivexWindowEntries$" >/dev/null || fail "the module lacks its entry"
echo "window module ok"
