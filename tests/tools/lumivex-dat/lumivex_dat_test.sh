#!/usr/bin/env bash
# lumivex-dat command-line checks: lumivex_dat_test.sh CASE PATH-TO-TOOL WORK-DIR
set -euo pipefail
case_name=$1
dat=$2
work=$3
fixtures=$(cd "$(dirname "$0")" && pwd)
# A small file system left mounted by a run that was stopped half-way.
if mountpoint -q "$work/disk" 2> /dev/null; then umount "$work/disk"; fi
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Each failure exits non-zero with one line on standard error.
check_error() { # DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@" > out.txt 2> err.txt; then fail "$what succeeded"; fi
  [ "$(wc -l < err.txt)" = 1 ] || fail "$what: not one error line: $(cat err.txt)"
}

# The folder holds exactly the names given: no temporary, no partial file beside them.
only_files() { # DIR NAME...
  local dir=$1
  shift
  local expected
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
  [ "$(cd "$dir" && ls -A | LC_ALL=C sort)" = "$expected" ] || fail "$dir holds: $(cd "$dir" && ls -A | tr '\n' ' ')"
}

# Waits until process PID holds open a file in the current folder other than the ones named: the
# temporary that its output goes into.
wait_for_output() { # PID NAME...
  local pid=$1
  shift
  local here fd target name other
  here=$(pwd -P)
  for _ in $(seq 1 3000); do
    for fd in /proc/"$pid"/fd/*; do
      target=$(readlink "$fd" 2> /dev/null) || continue
      case $target in "$here"/*) ;; *) continue ;; esac
      other=yes
      for name in "$@"; do
        case $target in "$here/$name" | "$here/$name"/*) other=no ;; esac
      done
      [ $other = yes ] && return 0
    done
    kill -0 "$pid" 2> /dev/null || return 1
    sleep 0.01
  done
  return 1
}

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
  # A file already there is replaced whole; the new content does not get its set-ID bits.
  printf 'archived' > tree/d/tool
  "$dat" pack tree out.dat
  printf 'installed' > target/d/tool
  chmod 6750 target/d/tool
  "$dat" extract out.dat target || fail "extract over a set-ID file"
  [ "$(cat target/d/tool)" = archived ] || fail "the file was not replaced"
  [ "$(stat -c %a target/d/tool)" = 750 ] || fail "mode of the replaced file: $(stat -c %a target/d/tool)"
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
  printf 'plain' > plain.txt
  # An archive made elsewhere with the entry name ..\escaped (this tool refuses to add it).
  cp "$fixtures/escape.dat" evil.dat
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
targets)
  # add writes into an archive only: a picture (or any other file that is not one) is refused and left
  # as it was, where the archive class itself would append an archive behind its bytes.
  printf '\211PNG\r\n\032\n\0\0\0\rIHDR picture bytes' > pic.png
  printf 'payload' > payload.txt
  cp pic.png pic-before.png
  check_error "add to a picture" "$dat" add pic.png payload.txt p.txt
  grep -q "pic.png is not a data archive" err.txt || fail "add to a picture: $(cat err.txt)"
  cmp pic.png pic-before.png || fail "a refused add changed the picture"
  mkdir folder.dat
  check_error "add to a folder" "$dat" add folder.dat payload.txt p.txt
  only_files . err.txt folder.dat out.txt payload.txt pic-before.png pic.png
  # An empty file holds no data that could be lost: it is an empty archive.
  : > empty.dat
  "$dat" add empty.dat payload.txt p.txt || fail "add to an empty file"
  [ "$("$dat" cat empty.dat p.txt)" = payload ] || fail "entry added to an empty file"

  # Names holding control characters are refused when adding and packing...
  "$dat" add names.dat payload.txt kept
  cp names.dat names-before.dat
  for name in $'new\nline' $'tab\there' $'esc\e[2Jcleared' $'cr\r' $'del\177' $'dir\001\\x'; do
    check_error "add of a name with a control character" "$dat" add names.dat payload.txt "$name"
    grep -q "control character" err.txt || fail "reason for a name with a control character: $(cat err.txt)"
    tr -d '\n' < err.txt | LC_ALL=C grep -q '[[:cntrl:]]' && fail "raw control character in the error: $(cat err.txt)"
  done
  cmp names.dat names-before.dat || fail "a refused add changed the archive"
  mkdir -p tree/sub
  printf 'x' > tree/sub/$'two\nlines'
  check_error "pack of a file name with a control character" "$dat" pack tree tree.dat
  grep -q 'sub\\two\\x0alines' err.txt || fail "packed name not shown escaped: $(cat err.txt)"
  [ ! -e tree.dat ] || fail "a refused pack wrote an archive"
  # ...and an archive made elsewhere with such names lists them escaped, one line of four columns each,
  # and does not extract them.
  cp "$fixtures/control.dat" control.dat
  "$dat" list control.dat > list.txt
  [ "$(wc -l < list.txt)" = 4 ] || fail "list of control names: $(wc -l < list.txt) lines"
  [ -z "$(awk -F'\t' 'NF != 4' list.txt)" ] || fail "list columns: $(cat -A list.txt)"
  tr -d '\t\n' < list.txt | LC_ALL=C grep -q '[[:cntrl:]]' && fail "raw control character listed: $(cat -A list.txt)"
  grep -q '^new\\x0aline.txt	5	' list.txt || fail "newline not escaped: $(cat -A list.txt)"
  grep -q '^tab\\x09here.txt	5	' list.txt || fail "tab not escaped: $(cat -A list.txt)"
  grep -q '^esc\\x1b\[31mred.txt	5	' list.txt || fail "escape not escaped: $(cat -A list.txt)"
  grep -q '^plain.txt	5	' list.txt || fail "plain name: $(cat -A list.txt)"
  check_error "extract of names with control characters" "$dat" extract control.dat control-out
  tr -d '\n' < err.txt | LC_ALL=C grep -q '[[:cntrl:]]' && fail "raw control character in the error: $(cat err.txt)"
  check_error "cat of a missing name" "$dat" cat control.dat $'no\e[2Jsuch'
  tr -d '\n' < err.txt | LC_ALL=C grep -q '[[:cntrl:]]' && fail "raw control character in the error: $(cat err.txt)"
  ;;
limits)
  # A write beyond the file-size limit is an error of that write (exit 1, the system's reason), not the
  # end of the process, and leaves the old file or none: never a partial file or a temporary.
  pseudo_random 300000 5 > big.bin
  printf 'small' > small.txt
  "$dat" add a.dat small.txt small
  cp a.dat a-before.dat
  mkdir tree
  cp big.bin tree/big.bin
  "$dat" pack tree big.dat
  mkdir out
  printf 'old' > out/big.bin
  limited() { # DESCRIPTION COMMAND...: the command under a file-size limit of 100 KiB
    local what=$1
    shift
    local status=0
    (
      ulimit -f 100
      exec "$@"
    ) > out.txt 2> err.txt || status=$?
    [ "$status" = 1 ] || fail "$what: exit status $status, not 1 ($(cat err.txt))"
    [ "$(wc -l < err.txt)" = 1 ] || fail "$what: not one error line: $(cat err.txt)"
    grep -q "File too large" err.txt || fail "$what: the write's error is not told: $(cat err.txt)"
  }
  limited "add beyond the file-size limit" "$dat" add a.dat big.bin big
  cmp a.dat a-before.dat || fail "a failed add changed the archive"
  limited "add of a new archive beyond the file-size limit" "$dat" add new.dat big.bin big
  [ ! -e new.dat ] || fail "a failed add left a new archive"
  limited "extract beyond the file-size limit" "$dat" extract big.dat out
  [ "$(cat out/big.bin)" = old ] || fail "a failed extract changed the old file"
  only_files out big.bin
  limited "pack beyond the file-size limit" "$dat" pack tree packed.dat
  [ ! -e packed.dat ] || fail "a failed pack left an archive"
  only_files . a-before.dat a.dat big.bin big.dat err.txt out out.txt small.txt tree
  ;;
fulldisk)
  # The same on a full disk, on a small file system of its own (where one can be mounted).
  mkdir disk
  if [ "$(id -u)" != 0 ] || ! mount -t tmpfs -o size=1m tmpfs disk 2> /dev/null; then
    echo "skipped: no small file system can be mounted here"
    exit 77
  fi
  trap 'umount "$work/disk"' EXIT
  pseudo_random 300000 9 > big.bin
  printf 'small' > small.txt
  mkdir tree
  cp big.bin tree/big.bin
  "$dat" pack tree big.dat
  "$dat" add disk/a.dat small.txt small
  cp disk/a.dat a-before.dat
  mkdir disk/out
  printf 'old' > disk/out/big.bin
  # Full, then 100 KiB freed: room for the small files, not for the entry.
  head -c 2M /dev/zero > disk/filler 2> /dev/null || true
  truncate -s -100K disk/filler
  full() { # DESCRIPTION COMMAND...
    check_error "$@"
    grep -q "No space left on device" err.txt || fail "$1: the write's error is not told: $(cat err.txt)"
  }
  full "extract over a file on a full disk" "$dat" extract big.dat disk/out
  [ "$(cat disk/out/big.bin)" = old ] || fail "a failed extract lost the old file"
  full "add to an archive on a full disk" "$dat" add disk/a.dat big.bin big
  cmp disk/a.dat a-before.dat || fail "a failed add changed the archive"
  full "pack onto a full disk" "$dat" pack tree disk/packed.dat
  only_files disk a.dat filler out
  only_files disk/out big.bin
  ;;
signals)
  # A run ended by a signal in the middle of writing leaves the old file or none. Each run is signalled
  # once its temporary is open, while the large entry is being compressed and written.
  head -c 12000000 /dev/urandom > big.bin
  printf 'small' > small.txt
  mkdir tree
  cp big.bin tree/big.bin
  for sig in TERM KILL; do
    rm -f t.dat n.dat p.dat
    "$dat" add t.dat small.txt small
    cp t.dat t-before.dat
    for run in "add t.dat big.bin big" "add n.dat big.bin big" "pack tree p.dat"; do
      # shellcheck disable=SC2086
      "$dat" $run &
      pid=$!
      wait_for_output $pid big.bin tree t.dat || fail "$run: no output was started before the run ended"
      sleep 0.02
      kill -s $sig $pid 2> /dev/null || fail "$run: ended before SIG$sig could reach it"
      status=0
      wait $pid || status=$?
      [ $status -gt 128 ] || fail "$run: status $status after SIG$sig"
    done
    cmp t.dat t-before.dat || fail "SIG$sig during add changed the archive"
    only_files . big.bin small.txt t-before.dat t.dat tree
  done
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "ok: $case_name"
