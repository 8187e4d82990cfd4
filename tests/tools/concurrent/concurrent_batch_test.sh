#!/usr/bin/env bash
# concurrent_batch_test.sh LUMIVEX EXAMPLES_DIR WORK_DIR
set -euo pipefail
lumivex=$1 examples=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
shopt -s nullglob
projects=("$examples"/*.lvp)
[ ${#projects[@]} -gt 0 ] || fail "no sample projects in $examples"
# The pictures are kept small: the test is about the processes, not about the renders.
options=(-iw 240 -ih 180)
state() {  # the files a run could touch besides its results
  (cd "$examples" && find . -type f -printf '%p %s %T@\n' | sort)
  local data
  data=$(dirname "$lumivex")/Data_lvx
  [ -d "$data" ] && (cd "$data" && find . -type f -printf '%p %s %T@\n' | sort)
  true
}
state >"$work/before.txt"

# runs HOME-NAME LOG ARGS...: a headless lumivex with the settings of HOME-NAME (shared by all that name it)
run() {
  local home=$work/$1 log=$2
  shift 2
  env -u DISPLAY -u LUMIVEX_DATA HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" \
    "$lumivex" -b "$@" "${options[@]}" >"$log" 2>&1
}

# One process renders every sample, starting from an empty store.
mkdir -p "$work/single"
run home-single "$work/single.log" "$examples/*.lvp" -res "$work/single/{PROJECT_FILE}.png" ||
  { cat "$work/single.log"; fail "the single process"; }

# Eight processes at once, starting from one empty store, each rendering every sample into a folder of
# its own.
pids=()
for k in 0 1 2 3 4 5 6 7; do
  mkdir -p "$work/p$k"
  run home-shared "$work/p$k.log" "$examples/*.lvp" -res "$work/p$k/{PROJECT_FILE}.png" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
if [ $status -ne 0 ]; then
  tail -n 5 "$work"/p*.log
  fail "a concurrent process failed"
fi

# Every picture is the single process's, and each folder holds exactly the process's own pictures.
for k in 0 1 2 3 4 5 6 7; do
  for project in "${projects[@]}"; do
    name=$(basename "$project" .lvp)
    cmp -s "$work/single/$name.png" "$work/p$k/$name.png" || fail "process $k: $name.png differs"
  done
  [ "$(ls -A "$work/p$k" | wc -l)" -eq ${#projects[@]} ] || { ls -la "$work/p$k"; fail "process $k: stray files"; }
done

# The store: not damaged, not left read-only, no temporary left behind, and the same settings as the
# single process's store.
shared=$work/home-shared/config/lumivex
if grep -l "locked by another process\|damaged" "$work"/p*.log; then fail "the store was locked or damaged"; fi
[ ! -e "$shared/lumivex.reg.damaged" ] || fail "the store was damaged"
if ls -A "$shared" | grep -v '^lumivex\.reg\(\.lock\)\?$'; then fail "files left beside the store"; fi
cmp "$work/home-single/config/lumivex/lumivex.reg" "$shared/lumivex.reg" ||
  { diff "$work/home-single/config/lumivex/lumivex.reg" "$shared/lumivex.reg" | head -20; fail "the stores differ"; }

# Nothing else was written: the projects and the data folder are as they were.
state >"$work/after.txt"
cmp -s "$work/before.txt" "$work/after.txt" || { diff "$work/before.txt" "$work/after.txt"; fail "shared files changed"; }
echo "eight concurrent processes: ${#projects[@]} pictures each, identical to the single process; store intact"
