#!/usr/bin/env bash
# lumivex --finddiffs REFERENCE TARGET: the language files are looked for beside the program, so the
# program is copied into a work folder together with the fixture files. No display, no settings of the
# user: it must write the completed and the difference files, print its question and exit 0; with
# names that match no language file it exits 1.
set -euo pipefail
program=$1 fixtures=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cp "$program" "$work/lumivex"
cp -r "$fixtures"/. "$work/"
cd "$work"
set +e
env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
  ./lumivex --finddiffs english deutsch >stdout.txt 2>stderr.txt
status=$?
set -e
fail() { echo "FAIL: $*"; echo "--- stdout"; cat stdout.txt; echo "--- stderr"; cat stderr.txt; exit 1; }
[ "$status" -eq 0 ] || fail "exit status $status"
cmp -s langs/deutsch_NEW.lng expected_NEW.txt || { diff -u expected_NEW.txt langs/deutsch_NEW.lng || true; fail "NEW file differs"; }
cmp -s langs/deutsch_DIFFS.lng expected_DIFFS.txt || { diff -u expected_DIFFS.txt langs/deutsch_DIFFS.lng || true; fail "DIFFS file differs"; }
grep -q 'Not equal: \[Messages\]/linked' stdout.txt stderr.txt || fail "the question was not printed"
grep -q 'deutsch_NEW.lng' stdout.txt || fail "the result was not printed"
[ ! -e english_NEW.lng ] || fail "the reference was treated as a target"
# Names that match no language file: nothing to do is a failed run, not a success.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
  ./lumivex --finddiffs nope1 nope2 >stdout.txt 2>stderr.txt
status=$?
set -e
[ "$status" -eq 1 ] || fail "unknown names: exit status $status"
echo "ok"
