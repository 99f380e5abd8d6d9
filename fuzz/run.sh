#!/bin/sh
# Runs every fuzz target (or the ones named) for a bounded time.
#   fuzz/run.sh <fuzz build dir> <seconds per target> [target...]
# The seeds in fuzz/corpus/<target>/ are only read; what the fuzzer adds
# goes to <build dir>/corpus/<target>/ and is kept for the next run.
# Any crash, leak, timeout or sanitizer report fails the run, and the path
# of the input that reproduces it is printed. FUZZ_JOBS=N runs N fuzzing
# processes per target (libFuzzer's -fork), for long runs.
set -u
build=$1
seconds=$2
shift 2
src=$(cd "$(dirname "$0")" && pwd)
targets=${*:-dumper copy text roundtrip}
jobs=${FUZZ_JOBS:-1}
failed=""

dict_for() {
  case $1 in
    text) echo "$src/text.dict" ;;
    roundtrip) echo "" ;;
    *) echo "$src/database.dict" ;;
  esac
}

for t in $targets; do
  bin=$build/fuzz/fuzz_$t
  work=$build/corpus/$t
  art=$build/artifacts/$t
  log=$build/logs/$t.log
  mkdir -p "$work" "$art" "$(dirname "$log")"
  dict=$(dict_for "$t")
  set -- -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$art/"
  [ -n "$dict" ] && set -- "$@" -dict="$dict"
  [ "$jobs" -gt 1 ] && set -- "$@" -fork="$jobs" -ignore_crashes=0
  echo "fuzz $t: ${seconds}s"
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
    "$bin" "$@" "$work" "$src/corpus/$t" >"$log" 2>&1
  rc=$?
  # The last status line: executions, coverage, corpus size.
  grep -E '^#[0-9]+' "$log" | tail -n 1
  grep -E 'stat::number_of_executed_units' "$log" | tail -n 1
  if [ $rc -ne 0 ]; then
    failed="$failed $t"
    echo "fuzz $t FAILED (exit $rc); log: $log" >&2
    grep -E 'ERROR: |SUMMARY: |runtime error' "$log" | head -n 5 >&2
    repro=$(grep -oE '(Test unit written to|artifact_prefix.*Test unit written to) [^ ]+' "$log" |
      awk '{print $NF}' | tail -n 1)
    [ -z "$repro" ] && repro=$(ls -t "$art"/* 2>/dev/null | head -n 1)
    echo "reproducer: ${repro:-none written}; rerun: $bin ${repro:-}" >&2
  fi
done

total=$(echo $targets | wc -w)
nfailed=$(echo $failed | wc -w)
if [ -n "$failed" ]; then
  echo "fuzzing failed:$failed" >&2
  echo "fuzz: $((total - nfailed)) passed, $nfailed failed"
  exit 1
fi
echo "fuzzing passed: $targets"
echo "fuzz: $total passed, 0 failed"
