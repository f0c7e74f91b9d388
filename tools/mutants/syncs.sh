#!/bin/bash
# Removes each fsync and directory sync of the product code in turn (and
# turns each synced rename into an unsynced one), builds, runs the crash
# and power-cut tests, and reports which test catches each removal. A
# removal that no test notices is named SURVIVED and makes the exit status 1.
#
#   tools/mutants/syncs.sh [work-dir]     (default: build-mutants)
#   SHARD=1/3 tools/mutants/syncs.sh build-mutants-1   (a third of the sites)
#   SHARDS=3 tools/mutants/syncs.sh       (three such runs side by side)
#   SITES='read_queue|download' tools/mutants/syncs.sh   (only the sites
#                                         whose file:line matches the regex)
#
# The source is copied to work-dir, so the worktree is never changed.
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$repo/build-mutants}
jobs=${JOBS:-6}
# The power-cut and crash tests, what DiskFiles syncs, and the storage probe
# (whose sync is there to find a disk that refuses the data at the sync).
filter='*PowerCut*:*Crash*:DiskSync*:StorageCheck*'
# SHARDS=n (no SHARD given): n runs of this script side by side, each on
# every n-th site in work-dir-k, their reports one after the other.
if [ "${SHARDS:-1}" -gt 1 ] && [ -z "${SHARD:-}" ]; then
  status=0
  pids=()
  for k in $(seq 0 $((SHARDS - 1))); do
    SHARD=$k/$SHARDS "$0" "$work-$k" >"$work-$k.log" 2>&1 &
    pids+=($!)
  done
  for k in $(seq 0 $((SHARDS - 1))); do
    wait "${pids[$k]}" || status=1
    cat "$work-$k.log"
  done
  exit $status
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
orig=$work/orig
src=$work/src
build=$work/build

# A copy of the tree as it is now: the worktree may change while this runs.
rm -rf "$orig" "$src"
mkdir -p "$orig"
(cd "$repo" && git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$orig")
cp -a "$orig" "$src"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT_BENCHMARKS=OFF >/dev/null || exit 2
fi
targets="platform_tests core_tests store_tests calls_tests app_tests"
cmake --build "$build" -j "$jobs" --target $targets >/dev/null || { echo "the unchanged source does not build"; exit 2; }

# The test programs side by side (the power-cut tests take most of a site's
# time), then what failed in each.
run_tests() {
  local failed="" t
  for t in $targets; do
    ( "$build/$t" --gtest_filter="$filter" >"$work/$t.out" 2>&1; echo $? >"$work/$t.rc" ) &
  done
  wait
  for t in $targets; do
    if [ "$(cat "$work/$t.rc")" != 0 ]; then
      local names
      names=$(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_.\/]*\).*/\1/p' "$work/$t.out" | grep '\.' | sort -u | tr '\n' ' ')
      failed+=${names:-$t(crashed) }
    fi
  done
  printf '%s' "$failed"
}

if [ -n "$(run_tests)" ]; then echo "the crash tests fail without any mutant"; exit 2; fi

# The product sources, as the build lists them.
sources=$(sed -n '/^set(KVT_SOURCES/,/^)/p' "$src/sources.cmake" | grep -o '[a-z0-9_/]*\.cc')

# Sites: file:line:kind.
sites=()
for f in $sources; do
  while IFS=: read -r line _; do sites+=("$f:$line:sync"); done < <(grep -nE '(->|\.)sync\(\)|syncDirectory\(\)|::fsync\(|syncDirectoryAt\(' "$src/$f" |
    grep -vE '^[0-9]+:\s*//|int sync\(\) override|int syncDirectory\(\) override|(int|void) syncDirectoryAt\(')
  while IFS=: read -r line _; do sites+=("$f:$line:rename"); done < <(grep -nE '[a-zA-Z_]\.rename\(' "$src/$f" | grep -vE '^[0-9]+:\s*//')
done

# SHARD=k/n: only every n-th site from the k-th (0-based), so n runs in
# their own work-dirs share the sites.
shard=${SHARD:-0/1}
shard_k=${shard%/*}
shard_n=${shard#*/}
survived=0
tried=0
index=0
printf '%-34s %-7s %s\n' "site" "kind" "caught by"
for site in "${sites[@]}"; do
  index=$((index + 1))
  [ $(((index - 1) % shard_n)) -eq "$shard_k" ] || continue
  tried=$((tried + 1))
  IFS=: read -r f line kind <<<"$site"
  if [ -n "${SITES:-}" ] && ! [[ "$f:$line" =~ $SITES ]]; then
    tried=$((tried - 1))
    continue
  fi
  cp "$orig/$f" "$src/$f"
  if [ "$kind" = rename ]; then
    perl -i -pe "if (\$. == $line) { s/\\b(\\w+)\\.rename\\(/\$1.renameUnsynced(/ }" "$src/$f"
  else
    perl -i -pe "if (\$. == $line) {
      if (/^\\s*::fsync\\((\\w+)\\);/) { s/::fsync\\((\\w+)\\);/(void)\$1;/ }
      else { s/::fsync\\(\\w+\\)/0/; s/[A-Za-z_][\\w.]*(?:->|\\.)(?:[A-Za-z_]\\w*(?:->|\\.))*sync\\(\\)/0/g; s/\\b\\w+\\.syncDirectory\\(\\)/0/g; if (/^\\s*syncDirectoryAt\\(/) { s/syncDirectoryAt\\([^)]*\\)/(void)0/ } else { s/syncDirectoryAt\\([^)]*\\)/0/ } }
    }" "$src/$f"
  fi
  text=$(sed -n "${line}p" "$orig/$f" | sed 's/^ *//')
  if cmp -s "$orig/$f" "$src/$f"; then
    result="NOT APPLIED"
  elif ! cmake --build "$build" -j "$jobs" --target $targets >/dev/null 2>&1; then
    result="DOES NOT BUILD"
  else
    caught=$(run_tests)
    if [ -z "$caught" ]; then
      result="SURVIVED"
      survived=$((survived + 1))
    else
      result=$caught
    fi
  fi
  printf '%-34s %-7s %s\n      %s\n' "$f:$line" "$kind" "$result" "$text"
  cp "$orig/$f" "$src/$f"
done
cmake --build "$build" -j "$jobs" --target $targets >/dev/null 2>&1
echo "$tried of ${#sites[@]} sites, $survived survived"
[ "$survived" -eq 0 ]
