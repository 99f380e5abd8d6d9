#!/bin/bash
# The benchmark: builds the programs in Release, makes seeded databases of
# N, 2N and 4N records (4N the largest the format allows), checks that the
# programs handle them correctly, then times them side by side with the
# baselines, files in the page cache, and prints the ratios. The table goes
# to bench/RESULTS.md too.
#
#   bash bench/run.sh [<build dir>]      (make bench)
#
# RUNS (default 30) sets the repetitions of each command, taken in 5
# rounds. Times are taken with hyperfine, installed when missing and
# possible, or else (or with RUNNER=loop) with a repeat loop of this script.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/bench}
runs=${RUNS:-30}
warmup=1

# ---- tools ----
missing=""
command -v cmake >/dev/null || missing="$missing cmake"
command -v g++ >/dev/null || command -v c++ >/dev/null || missing="$missing g++"
command -v hyperfine >/dev/null || missing="$missing hyperfine"
[ -x /usr/bin/time ] || missing="$missing time"
[ -e /usr/include/benchmark/benchmark.h ] || missing="$missing libbenchmark-dev"
if [ -n "$missing" ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "== installing:$missing"
  apt-get update -qq || true
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null || true
fi

runner=${RUNNER:-hyperfine}
command -v hyperfine >/dev/null || runner=loop

# ---- build ----
echo "== building in $build (Release)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAB_TESTS=OFF -DTAB_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
spill=$root/$build/dumper/tabspill
fill=$root/$build/loader/tabfill
gen=$root/$build/bench/make_bench_data
micro=$root/$build/bench/micro_bench

# ---- data ----
# The largest sizes: about 8,000 index entries and close to 16 MiB.
half_n=1350  # half of the records with a note: 4N = 5400 records
all_n=1000   # a note on every record: 4N = 4000 records
dir=$(mktemp -d "${TMPDIR:-/tmp}/tabbench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir"
echo "== data in $dir"
for k in 1 2 4; do
  read -r size text entries notes < <("$gen" --seed 42 $((k * half_n)) half$k.db half$k.txt)
  echo "half$k: $((k * half_n)) records, $notes notes, $entries index entries, db $size bytes, text $text bytes"
  read -r size text entries notes < <("$gen" --seed 43 --all-notes $((k * all_n)) all$k.db all$k.txt)
  echo "all$k: $((k * all_n)) records, $notes notes, $entries index entries, db $size bytes, text $text bytes"
done
for s in half1 half2 half4 all1 all2 all4; do cp $s.db $s.copy; done

# ---- correctness: the dump is the generated text, and loading the text
# rebuilds the generated database byte for byte ----
for s in half4 all4; do
  "$spill" -q $s.db >check.out
  cmp -s check.out $s.txt || { echo "FAILED: tabspill $s.db differs from $s.txt" >&2; exit 1; }
  "$spill" -q -w $s.db >check.out
  cp $s.db check.db
  "$fill" -n check.db check.out
  cmp -s check.db $s.db || { echo "FAILED: tabfill of the wrapped dump of $s differs" >&2; exit 1; }
done
rm -f check.out check.db
echo "== checks passed: dumps match the texts, loads rebuild the databases"
cat ./* >/dev/null  # into the page cache

# ---- timing ----
# The median of the numbers on standard input.
median() {
  sort -n | awk '{ a[NR] = $1 } END { print NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

# time_group NAME CMD...: median wall time in ms of each command, into
# $dir/NAME.ms as "index median_ms" lines. The commands take turns in
# rounds, so that a passing load on the machine falls on all of them; the
# result is the median of the rounds' medians.
rounds=5
time_group() {
  local name=$1
  shift
  local per=$(((runs + rounds - 1) / rounds)) k i c
  [ $per -ge 2 ] || per=2
  : >"$name.rounds"
  for ((k = 0; k < rounds; k++)); do
    if [ "$runner" = hyperfine ]; then
      local args=()
      i=0
      for c in "$@"; do
        args+=(-n "c$i" "$c")
        i=$((i + 1))
      done
      # Each command runs in sh -c; hyperfine takes the shell's own start off.
      hyperfine --style none --warmup $warmup --runs $per --export-csv "$name.csv" \
        "${args[@]}" >/dev/null
      awk -F, 'NR > 1 { sub(/^c/, "", $1); print $1, $4 * 1000 }' "$name.csv" >>"$name.rounds"
    else
      i=0
      for c in "$@"; do
        local r s e
        for ((r = 0; r < warmup + per; r++)); do
          s=$(date +%s%N)
          sh -c "$c"
          e=$(date +%s%N)
          [ $r -ge $warmup ] && echo $(((e - s) / 1000))
        done | median | awk -v i=$i '{ print i, $1 / 1000 }' >>"$name.rounds"
        i=$((i + 1))
      done
    fi
  done
  : >"$name.ms"
  for ((i = 0; i < $#; i++)); do
    awk -v i=$i '$1 == i { print $2 }' "$name.rounds" | median |
      awk -v i=$i '{ printf "%s %.1f\n", i, $1 }' >>"$name.ms"
  done
}
ms() { awk -v i="$2" '$1 == i { print $2 }' "$1.ms"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) ? "met" : "MISSED" }'; }

rows=()
row() { # row MEASURE PROGRAM_MS BASELINE_MS TARGET
  local r
  r=$(ratio "$2" "$3")
  rows+=("| $1 | $2 | $3 | $r | ≤ $4 | $(verdict "$r" "$4") |")
}

echo "== timing, $runs runs each (median)"
time_group dump \
  "cat half4.db >cat.out" \
  "$spill -q half4.db >spill.out" \
  "$spill -q -w half4.db >spill.out" \
  "$spill -q -s half4.db >spill.out"
row "tabspill / cat" "$(ms dump 1)" "$(ms dump 0)" 2.5
row "tabspill -w / cat" "$(ms dump 2)" "$(ms dump 0)" 3
row "tabspill -s / cat" "$(ms dump 3)" "$(ms dump 0)" 2.5

time_group load \
  "cat half4.txt >/dev/null; cp half4.db other.db; sync other.db" \
  "$fill -n half4.copy half4.txt"
row "tabfill -n / (cat text; cp db; sync)" "$(ms load 1)" "$(ms load 0)" 3.5

for notes in half all; do
  time_group spill_$notes \
    "$spill -q ${notes}1.db >spill.out" \
    "$spill -q ${notes}2.db >spill.out" \
    "$spill -q ${notes}4.db >spill.out"
  time_group fill_$notes \
    "$fill -n ${notes}1.copy ${notes}1.txt" \
    "$fill -n ${notes}2.copy ${notes}2.txt" \
    "$fill -n ${notes}4.copy ${notes}4.txt"
done
scaling=()
for notes in half all; do
  label="notes on half the records"
  [ $notes = all ] && label="a note on every record"
  for p in spill fill; do
    g=${p}_$notes
    r=$(ratio "$(ms $g 2)" "$(ms $g 0)")
    scaling+=("| tab$p, $label | $(ms $g 0) | $(ms $g 1) | $(ms $g 2) | $(ratio "$(ms $g 1)" "$(ms $g 0)") | $r | ≤ 4.5 | $(verdict "$r" 4.5) |")
  done
done

# ---- peak memory ----
mem=()
peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'; }
if [ -x /usr/bin/time ]; then
  for s in half4 all4; do
    db_kb=$(($(stat -c %s $s.db) / 1024))
    limit=$((db_kb + 8192))
    for cmd in "tabspill -q $s.db" "tabspill -q -w $s.db" "tabfill -n $s.copy $s.txt"; do
      set -- $cmd
      prog=$spill
      [ "$1" = tabfill ] && prog=$fill
      shift
      kb=$(peak_kb "$prog" "$@")
      v=met
      [ "$kb" -le $limit ] || v=MISSED
      mem+=("| $cmd | $kb | $db_kb | $limit | $v |")
    done
  done
fi

# ---- micro-benchmarks ----
micro_rows=()
if [ -x "$micro" ]; then
  echo "== micro-benchmarks"
  while IFS=, read -r name bps; do
    micro_rows+=("| $name | $(awk -v b="$bps" 'BEGIN { printf "%.0f", b / 1048576 }') | $(awk -v b="$bps" -v n="$(stat -c %s half4.txt)" 'BEGIN { printf "%.1f", n / b * 1000 }') |")
  done < <("$micro" --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
    awk -F, '/^"BM_/ { gsub(/"/, "", $1); print $1 "," $6 }')
fi

# ---- report ----
cd "$root"
{
  echo "# Benchmark results"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -m), load average $(cut -d' ' -f1-3 /proc/loadavg);"
  echo "$runs runs of each command in $rounds rounds, the median of the rounds' medians ($([ $runner = hyperfine ] && hyperfine --version || echo "repeat loop of bench/run.sh")), files in the page cache."
  echo "Ratios count, not absolute times. Largest databases: $((4 * half_n)) records with notes on about half"
  echo "(\`half4\`), $((4 * all_n)) records with a note each (\`all4\`); \`make bench\` to measure again."
  echo
  echo "## Whole process against the baselines (largest database, half4)"
  echo
  echo "| measure | program ms | baseline ms | ratio | target | |"
  echo "|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "## Scaling: N, 2N, 4N records"
  echo
  echo "| program | N ms | 2N ms | 4N ms | 2N/N | 4N/N | target | |"
  echo "|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${scaling[@]}"
  if [ ${#mem[@]} -gt 0 ]; then
    echo
    echo "## Peak memory (maximum resident set size)"
    echo
    echo "| command | peak KiB | database KiB | limit KiB (db + 8 MiB) | |"
    echo "|---|---|---|---|---|"
    printf '%s\n' "${mem[@]}"
  fi
  if [ ${#micro_rows[@]} -gt 0 ]; then
    echo
    echo "## Inner loops (micro-benchmarks)"
    echo
    echo "Throughput of each loop alone, and the time it would take over the text of half4."
    echo
    echo "| benchmark | MiB/s | ms for the half4 text |"
    echo "|---|---|---|"
    printf '%s\n' "${micro_rows[@]}"
  fi
} >bench/RESULTS.md.new
mv bench/RESULTS.md.new bench/RESULTS.md
echo
cat bench/RESULTS.md
