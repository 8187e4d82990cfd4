#!/usr/bin/env bash
# lumivex-dat command-line checks: lumivex_dat_test.sh CASE PATH-TO-TOOL WORK-DIR
set -euo pipefail
case_name=$1
dat=$2
work=$3
fixtures=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Deterministic pseudo-random bytes (no dependence on /dev/urandom between runs).
pseudo_random() { # COUNT SEED
  LC_ALL=C awk -v n="$1" -v seed="$2" 'BEGIN { srand(seed); for (i = 0; i < n; i++) printf "%c", int(rand() * 256) }'
}

case $case_name in
links)
  # Links already in the target folder must not lead an extracted entry outside it.
  mkdir -p tree/d
  printf 'entry' > tree/d/project.ini
  printf 'pwned' > tree/pwned.txt
  "$dat" pack tree out.dat
  mkdir -p target/d outside
  printf 'victim' > victim.txt
  ln -s ../../victim.txt target/d/project.ini
  ln -s ../outside target/link
  printf 'linked' > outside/pwned.txt
  "$dat" extract out.dat target || fail "extract over a linked file"
  [ "$(cat victim.txt)" = victim ] || fail "the link's target was overwritten"
  [ -L target/d/project.ini ] && fail "the link was kept instead of the entry"
  [ "$(cat target/d/project.ini)" = entry ] || fail "the entry was not written"
  # An entry below a linked folder: the extract refuses to go through the link.
  mkdir -p tree2/link
  printf 'pwned' > tree2/link/pwned.txt
  "$dat" pack tree2 out2.dat
  if "$dat" extract out2.dat target 2> err.txt; then fail "extract went through a linked folder"; fi
  [ "$(cat outside/pwned.txt)" = linked ] || fail "a file outside the target was written"
  grep -q "link" err.txt || fail "no reason given: $(cat err.txt)"
  ;;
roundtrip)
  mkdir -p tree/sub/deeper
  : > tree/empty
  printf 'x' > tree/one
  LC_ALL=C pseudo_random 3000000 7 > tree/sub/random.bin
  head -c 1000000 /dev/zero | tr '\0' 'Q' > tree/sub/deeper/repeated
  for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done > tree/sub/all-bytes
  [ "$(stat -c %s tree/sub/all-bytes)" = 256 ] || fail "fixture of all byte values"
  [ "$(stat -c %s tree/sub/random.bin)" = 3000000 ] || fail "random fixture"

  "$dat" pack tree out.dat
  "$dat" extract out.dat back
  diff -r tree back || fail "extract differs from the packed tree"

  "$dat" list out.dat > list.txt
  [ "$(wc -l < list.txt)" = 5 ] || fail "list shows $(wc -l < list.txt) entries, not 5"
  grep -q "^sub\\\\random.bin	3000000	[0-9]*	[0-9a-f]\{8\}$" list.txt || fail "list line of sub\\random.bin"
  grep -q "^empty	0	[0-9]*	00000000$" list.txt || fail "list line of empty"
  [ "$("$dat" cat out.dat 'sub\deeper\repeated' | cmp - tree/sub/deeper/repeated && echo same)" = same ] \
    || fail "cat of one entry"
  [ "$("$dat" cat out.dat one)" = x ] || fail "cat of a one-byte entry"
  ;;
crc)
  printf 'abc' > abc
  : > empty
  [ "$("$dat" crc abc)" = 5afa2a22 ] || fail "crc of abc"
  [ "$("$dat" crc empty)" = 00000000 ] || fail "crc of an empty file"
  ;;
add)
  # Names that extract would refuse are refused when adding, and the archive is left as it was.
  printf 'kept' > k.txt
  "$dat" add names.dat k.txt kept
  cp names.dat names-before.dat
  for name in '..\x' '../x' 'a\..\..\x' 'a/../x' '/etc/x' '\abs' 'a\\b' 'a//b' 'a\' 'a/' '.' '..' './x' 'a\.\b' ''; do
    if "$dat" add names.dat k.txt "$name" 2> err.txt; then fail "add took the entry name [$name]"; fi
    grep -q "does not name a file inside the folder" err.txt || fail "[$name]: $(cat err.txt)"
  done
  cmp names.dat names-before.dat || fail "a refused add changed the archive"
  for name in 'a\b.txt' 'a/b.txt' '.hidden' 'x..y' '...'; do
    "$dat" add names.dat k.txt "$name" || fail "add refused the entry name [$name]"
  done
  "$dat" extract names.dat names-out || fail "the names add took do not extract"
  [ "$(cat names-out/a/b.txt)" = kept ] || fail "extracted entry"
  printf 'first' > a.txt
  printf 'second' > b.txt
  "$dat" add new.dat a.txt 'docs\a.txt'
  "$dat" add new.dat b.txt b.txt
  "$dat" add new.dat b.txt 'docs\a.txt'   # replaces
  [ "$("$dat" cat new.dat 'docs\a.txt')" = second ] || fail "replaced entry"
  [ "$("$dat" list new.dat | wc -l)" = 2 ] || fail "entries after add"
  ;;
errors)
  # Each failure exits non-zero with one line on standard error.
  printf 'plain' > plain.txt
  # An archive made elsewhere with the entry name ..\escaped (this tool refuses to add it).
  cp "$fixtures/escape.dat" evil.dat
  check_error() { # DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@" > out.txt 2> err.txt; then fail "$what succeeded"; fi
    [ "$(wc -l < err.txt)" = 1 ] || fail "$what: not one error line: $(cat err.txt)"
  }
  check_error "list of a missing archive" "$dat" list missing.dat
  check_error "list of a file that is no archive" "$dat" list plain.txt
  check_error "cat of a missing entry" "$dat" cat evil.dat nothing
  check_error "crc of a missing file" "$dat" crc missing.bin
  check_error "pack of a missing folder" "$dat" pack missing-dir out.dat
  check_error "unknown command" "$dat" frobnicate
  check_error "extract of a name that leaves the folder" "$dat" extract evil.dat target
  [ ! -e escaped ] || fail "an entry was written outside the target folder"
  # A damaged entry (one byte of its packed stream changed) reads as nothing.
  pseudo_random 5000 3 > big.bin
  "$dat" add damaged.dat big.bin big
  "$dat" cat damaged.dat big | cmp - big.bin || fail "undamaged entry"
  old=$(od -An -tu1 -j 40 -N 1 damaged.dat | tr -d ' ')
  printf "\\$(printf %03o $(( old ^ 0x10 )))" | dd of=damaged.dat bs=1 seek=40 conv=notrunc status=none
  check_error "cat of a damaged entry" "$dat" cat damaged.dat big
  check_error "extract of a damaged entry" "$dat" extract damaged.dat damaged-out
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "ok: $case_name"
