#!/bin/bash
# The benchmark: builds the programs in Release, makes seeded databases of
# N, 2N and 4N records (4N the largest the format allows) and the example
# database, checks that the programs handle them correctly, then times them
# side by side with the baselines (cat, the durable copy) and with their
# floors (bench/floor_*.cc: their reads and writes with no work between
# them), files in the page cache, and prints the ratios. The table goes to bench/RESULTS.md too; whatever stands in that
# file from its "## Notes" heading on is kept.
#
#   bash bench/run.sh [<build dir>]      (make bench)
#
# Every command is started directly by bench/bench_runner (no shell), with
# its output file truncated before its clock starts; the commands of a
# group take turns run by run. Ratios are of the fastest runs of each side
# (on a shared machine the least disturbed one); the medians are shown
# too. RUNS (default 30) sets the timed runs of each command.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build/bench}
runs=${RUNS:-30}

# ---- tools ----
sh scripts/deps.sh bench

# ---- build ----
echo "== building in $build (Release)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAB_TESTS=OFF -DTAB_BENCH=ON >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
spill=$root/$build/dumper/tabspill
fill=$root/$build/loader/tabfill
gen=$root/$build/bench/make_bench_data
runner=$root/$build/bench/bench_runner
micro=$root/$build/bench/micro_bench
example=$root/$build/examples/make_example
floors=$root/$build/bench

# ---- data ----
# The largest sizes: about 8,000 index entries and close to 16 MiB.
half_n=1350 # half of the records with a note: 4N = 5400 records
all_n=1000  # a note on every record: 4N = 4000 records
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
"$example" phones.db
"$spill" -q phones.db >phones.txt
echo "phones: the example database, db $(stat -c %s phones.db) bytes, text $(stat -c %s phones.txt) bytes"
for s in half1 half2 half4 all1 all2 all4 phones; do cp $s.db $s.copy; done

# ---- correctness: the dump is the generated text, and loading the text
# rebuilds the generated database byte for byte ----
for s in half4 all4 phones; do
  "$spill" -q $s.db >check.out
  [ $s = phones ] || cmp -s check.out $s.txt || {
    echo "FAILED: tabspill $s.db differs from $s.txt" >&2
    exit 1
  }
  "$spill" -q -w $s.db >check.out
  cp $s.db check.db
  "$fill" -n check.db check.out
  "$spill" -q check.db | cmp -s - $s.txt || {
    echo "FAILED: tabfill of the wrapped dump of $s does not dump the same" >&2
    exit 1
  }
  [ $s = phones ] || cmp -s check.db $s.db || {
    echo "FAILED: tabfill of the wrapped dump of $s differs" >&2
    exit 1
  }
done
# The UTF-8 forms load back to the same database.
for form in csv json; do
  "$spill" -q --$form half4.db >half4.$form
  cp half4.db check.db
  "$fill" -n --$form check.db half4.$form
  cmp -s check.db half4.db || {
    echo "FAILED: tabfill --$form of the --$form dump of half4 differs" >&2
    exit 1
  }
done
rm -f check.out check.db
# The dumps of the other forms, whose sizes their floors write.
"$spill" -q -w half4.db >half4.w.txt
"$spill" -q -s half4.db >half4.s.txt
cp half4.db floor.db # the file the load floor replaces
echo "== checks passed: dumps match the texts, loads rebuild the databases"
cat ./* >/dev/null # into the page cache

# ---- timing ----
# group NAME RUNS ARGS...: bench_runner's lines into NAME.times
# ("name fastest_ms median_ms peak_kib").
group() {
  local name=$1 n=$2
  shift 2
  "$runner" --runs "$n" --warmup 2 "$@" >"$name.times"
}
fastest() { awk -v c="$2" '$1 == c { print $2 }' "$1.times"; }
middle() { awk -v c="$2" '$1 == c { print $3 }' "$1.times"; }
peak() { awk -v c="$2" '$1 == c { print $4 }' "$1.times"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
fmt() { awk -v a="$1" 'BEGIN { printf "%.2f", a }'; }
verdict() { awk -v r="$1" -v t="$2" -v up="${3:-}" 'BEGIN { print ((up ? r >= t : r <= t) ? "met" : "MISSED") }'; }

rows=()
# row GROUP MEASURE PROGRAM BASELINE TARGET
row() {
  local g=$1 r m
  r=$(ratio "$(fastest "$g" "$3")" "$(fastest "$g" "$4")")
  m=$(ratio "$(middle "$g" "$3")" "$(middle "$g" "$4")")
  rows+=("| $2 | $(fmt "$(fastest "$g" "$3")") | $(fmt "$(fastest "$g" "$4")") | **$r** | $(fmt "$(middle "$g" "$3")") | $(fmt "$(middle "$g" "$4")") | $m | ≤ $5 | $(verdict "$r" "$5") |")
}

# The durable copy that tabfill is measured against: read the text, make a
# new file of the database's bytes and put it on disk.
durable_copy() { # durable_copy NAME DB TEXT
  echo --cmd "$1" cat "$3" --then rm -f copy.db --then cp "$2" copy.db --then sync copy.db
}

echo "== timing, $runs runs of each command"
size() { stat -c %s "$1"; }
# The floors of the dump (bench/floor_*.cc): the same reads and writes with
# no formatting, writing as many bytes as the dump of each form.
group dump "$runs" \
  --cmd cat --stdout cat.out cat half4.db \
  --cmd spill --stdout spill.out "$spill" -q half4.db \
  --cmd spill-w --stdout spill.out "$spill" -q -w half4.db \
  --cmd spill-s --stdout spill.out "$spill" -q -s half4.db \
  --cmd spill-csv --stdout spill.out "$spill" -q --csv half4.db \
  --cmd spill-json --stdout spill.out "$spill" -q --json half4.db \
  --cmd read-write --stdout spill.out "$floors/floor_read_write" half4.db "$(size half4.txt)" \
  --cmd window --stdout spill.out "$floors/floor_window" plain half4.db "$(size half4.txt)" \
  --cmd write --stdout spill.out "$floors/floor_write" "$(size half4.txt)" \
  --cmd floor --stdout spill.out "$floors/floor_window" copy half4.db "$(size half4.txt)" \
  --cmd floor-w --stdout spill.out "$floors/floor_window" copy half4.db "$(size half4.w.txt)" \
  --cmd floor-s --stdout spill.out "$floors/floor_window" copy half4.db "$(size half4.s.txt)" \
  --cmd floor-csv --stdout spill.out "$floors/floor_window" copy half4.db "$(size half4.csv)" \
  --cmd floor-json --stdout spill.out "$floors/floor_window" copy half4.db "$(size half4.json)"
row dump "tabspill / cat" spill cat 1.5
row dump "tabspill -w / cat" spill-w cat 2
row dump "tabspill -s / cat" spill-s cat 1.5
row dump "tabspill --csv / cat" spill-csv cat 2
row dump "tabspill --json / cat" spill-json cat 2

# Into a pipe drained by cat: cat's copy into the same pipe and reader.
group pipe "$runs" \
  --cmd cat --pipe-to cat cat half4.db \
  --cmd spill --pipe-to cat "$spill" -q half4.db \
  --cmd floor --pipe-to cat "$floors/floor_window" copy half4.db "$(size half4.txt)"
row pipe "tabspill \| cat / cat half4.db \| cat" spill cat 1.0

# shellcheck disable=SC2046
group load "$runs" $(durable_copy copy half4.db half4.txt) \
  $(durable_copy copy-csv half4.db half4.csv) \
  $(durable_copy copy-json half4.db half4.json) \
  --cmd fill "$fill" -n half4.copy half4.txt \
  --cmd fill-csv "$fill" -n --csv half4.copy half4.csv \
  --cmd fill-json "$fill" -n --json half4.copy half4.json \
  --cmd floor "$floors/floor_load" half4.txt "$(size half4.db)" floor.db \
  --cmd floor-csv "$floors/floor_load" half4.csv "$(size half4.db)" floor.db \
  --cmd floor-json "$floors/floor_load" half4.json "$(size half4.db)" floor.db
row load "tabfill -n / durable copy" fill copy 1.3
row load "tabfill -n --csv / durable copy of the CSV" fill-csv copy-csv 1.5
row load "tabfill -n --json / durable copy of the JSON" fill-json copy-json 1.5

# floor_row ROWS GROUP MEASURE PROGRAM FLOOR: a line of the table ROWS (an
# array), a program (or a floor) against a floor (or cat), without a target.
floor_rows=()
form_rows=()
floor_row() {
  local -n into=$1
  local g=$2
  into+=("| $3 | $(fmt "$(fastest "$g" "$4")") | $(fmt "$(fastest "$g" "$5")") | **$(ratio "$(fastest "$g" "$4")" "$(fastest "$g" "$5")")** | $(ratio "$(middle "$g" "$4")" "$(middle "$g" "$5")") |")
}
floor_row floor_rows dump "read 256 KiB blocks, write the dump / cat" read-write cat
floor_row floor_rows dump "two passes through a 256 KiB window, write the dump / cat" window cat
floor_row floor_rows dump "the same, every byte through the output buffer (**the dump's floor**) / cat" floor cat
floor_row floor_rows dump "write(2) of the dump alone / cat" write cat
floor_row floor_rows pipe "the dump's floor \| cat / cat half4.db \| cat" floor cat
floor_row floor_rows load "the load's floor (its system calls alone) / durable copy" floor copy
floor_row form_rows dump "tabspill / its floor" spill floor
floor_row form_rows dump "tabspill -w / its floor" spill-w floor-w
floor_row form_rows dump "tabspill -s / its floor" spill-s floor-s
floor_row form_rows dump "tabspill --csv / its floor" spill-csv floor-csv
floor_row form_rows dump "tabspill --json / its floor" spill-json floor-json
floor_row form_rows pipe "tabspill \| cat / its floor \| cat" spill floor
floor_row form_rows load "tabfill -n / its floor" fill floor
floor_row form_rows load "tabfill -n --csv / its floor" fill-csv floor-csv
floor_row form_rows load "tabfill -n --json / its floor" fill-json floor-json

# The example database: mostly start-up and exit.
group small $((runs * 4)) \
  --cmd cat --stdout cat.out cat phones.db \
  --cmd spill --stdout spill.out "$spill" -q phones.db \
  --cmd copy cp phones.db copy.db --then sync copy.db \
  --cmd fill "$fill" -n phones.copy phones.txt
small_rows=()
small_row() {
  local saved=("${rows[@]}")
  rows=()
  row small "$@"
  small_rows+=("${rows[@]}")
  rows=("${saved[@]}")
}
small_row "tabspill / cat" spill cat 1.0
small_row "tabfill -n / (cp db; sync)" fill copy 1.0

scaling=()
mem=()
for notes in half all; do
  label="notes on half the records"
  [ $notes = all ] && label="a note on every record"
  group spill_$notes "$runs" \
    --cmd 1 --stdout spill.out "$spill" -q ${notes}1.db \
    --cmd 2 --stdout spill.out "$spill" -q ${notes}2.db \
    --cmd 4 --stdout spill.out "$spill" -q ${notes}4.db \
    --cmd 4w --stdout spill.out "$spill" -q -w ${notes}4.db
  group fill_$notes "$runs" \
    --cmd 1 "$fill" -n ${notes}1.copy ${notes}1.txt \
    --cmd 2 "$fill" -n ${notes}2.copy ${notes}2.txt \
    --cmd 4 "$fill" -n ${notes}4.copy ${notes}4.txt
  for p in spill fill; do
    g=${p}_$notes
    r=$(ratio "$(fastest $g 4)" "$(fastest $g 1)")
    scaling+=("| tab$p, $label | $(fmt "$(fastest $g 1)") | $(fmt "$(fastest $g 2)") | $(fmt "$(fastest $g 4)") | $(ratio "$(fastest $g 2)" "$(fastest $g 1)") | **$r** | ≤ 4.5 | $(verdict "$r" 4.5) |")
  done
  db_kib=$(($(stat -c %s ${notes}4.db) / 1024))
  limit=$((db_kib + 8192))
  for m in "tabspill -q ${notes}4.db:spill_$notes 4" "tabspill -q -w ${notes}4.db:spill_$notes 4w" \
    "tabfill -n ${notes}4.copy ${notes}4.txt:fill_$notes 4"; do
    read -r g c <<<"${m#*:}"
    kib=$(peak "$g" "$c")
    mem+=("| ${m%%:*} | $kib | $db_kib | $limit | $(verdict "$kib" "$limit") |")
  done
done

# ---- micro-benchmarks ----
micro_rows=()
if [ -x "$micro" ]; then
  echo "== micro-benchmarks"
  while IFS=, read -r name bps; do
    gbs=$(awk -v b="$bps" 'BEGIN { printf "%.2f", b / 1e9 }')
    target="" v=""
    case $name in
    BM_EscapeWriter/plain:1/raw:0/wrap:0) target="≥ 6" v=$(verdict "$gbs" 6 up) ;;
    BM_LineReader/plain:1) target="≥ 3" v=$(verdict "$gbs" 3 up) ;;
    esac
    micro_rows+=("| $name | $gbs | $target | $v |")
  done < <("$micro" --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
    awk -F, '/^"BM_/ { gsub(/"/, "", $1); print $1 "," $6 }')
fi

# ---- profiles ----
# Where the time of each program goes on the largest database: perf's
# flat profile of 20 runs, symbols of 1% and more.
profiles=()
if command -v perf >/dev/null && perf record -o perf.probe -q -- true 2>/dev/null; then
  echo "== profiles"
  profile() { # profile TITLE COMM ARGS...
    local title=$1 comm=$2
    shift 2
    perf record -q -F 10000 -o perf.data -- "$runner" --runs 20 --warmup 0 "$@" >/dev/null 2>&1
    profiles+=("### $title" "" '```')
    mapfile -t lines < <(perf report -i perf.data --stdio --comm "$comm" --sort dso,symbol \
      --percent-limit 1 2>/dev/null | grep -v '^#' | grep -v '^$' |
      sed -e 's/ *- *- *$//' -e 's/(std::basic_string_view<char, std::char_traits<char> >)//')
    profiles+=("${lines[@]}" '```' "")
  }
  profile "tabspill -q half4.db" tabspill --cmd p --stdout spill.out "$spill" -q half4.db
  profile "tabspill -q -w half4.db" tabspill --cmd p --stdout spill.out "$spill" -q -w half4.db
  profile "tabspill -q --csv half4.db" tabspill --cmd p --stdout spill.out "$spill" -q --csv half4.db
  profile "tabspill -q --json half4.db" tabspill --cmd p --stdout spill.out "$spill" -q --json half4.db
  profile "tabfill -n half4.copy half4.txt" tabfill --cmd p "$fill" -n half4.copy half4.txt
  profile "tabfill -n --csv half4.copy half4.csv" tabfill --cmd p "$fill" -n --csv half4.copy half4.csv
  profile "tabfill -n --json half4.copy half4.json" tabfill --cmd p "$fill" -n --json half4.copy half4.json
fi

# ---- report ----
cd "$root"
notes_part=""
[ -f bench/RESULTS.md ] && notes_part=$(sed -n '/^## Notes/,$p' bench/RESULTS.md)
{
  echo "# Benchmark results"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -m), load average $(cut -d' ' -f1-3 /proc/loadavg);"
  echo "$runs runs of each command ($((runs * 4)) on the example database), files in the page cache,"
  echo "every command started without a shell by bench/bench_runner, output files truncated before the"
  echo "clock starts, the commands of a group taking turns. **Ratio**: of the fastest runs of each side;"
  echo "median ratio: of the medians. Ratios count, not absolute times. Largest databases: $((4 * half_n))"
  echo "records with notes on about half (\`half4\`), $((4 * all_n)) records with a note each (\`all4\`);"
  echo "\`make bench\` to measure again."
  echo
  echo "## Whole process against the baselines (largest database, half4)"
  echo
  echo "The durable copy: \`cat half4.txt\`, \`rm -f x\`, \`cp half4.db x\`, \`sync x\`, each step timed alone"
  echo "(for the CSV and JSON Lines loads, \`cat\` reads their dumps, half4.csv and half4.json)."
  echo
  echo "| measure | program ms | baseline ms | ratio | median ms | baseline median ms | median ratio | target | |"
  echo "|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "## The floors (largest database, half4)"
  echo
  echo "Small programs (bench/floor_*.cc) that make the system calls of a dump or a load in the same"
  echo "sizes, with no work between them, started and timed the same way, in the same groups. The dump's"
  echo "floor: the two passes of tabspill through its 256 KiB read window, and every byte of the dump"
  echo "copied from the window into the programs' output buffer (common/output.h), which writes it;"
  echo "the other dump floors write the same number of bytes. The load's floor: the text read, the"
  echo "database's bytes written into the new file, fsync, and the swap's link, rename, unlink and"
  echo "directory syncs. Pipes: drained by \`cat\` into /dev/null."
  echo
  echo "| measure | ms | baseline ms | ratio | median ratio |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${floor_rows[@]}"
  echo
  echo "Each form against its floor (the dump's floor writing as many bytes as that form's dump; the"
  echo "load's reading that form's text):"
  echo
  echo "| measure | program ms | floor ms | ratio | median ratio |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${form_rows[@]}"
  echo
  echo "## The example database (under 1 KiB)"
  echo
  echo "| measure | program ms | baseline ms | ratio | median ms | baseline median ms | median ratio | target | |"
  echo "|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${small_rows[@]}"
  echo
  echo "## Linearity: N, 2N, 4N records (fastest runs)"
  echo
  echo "| program | N ms | 2N ms | 4N ms | 2N/N | 4N/N | target | |"
  echo "|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${scaling[@]}"
  echo
  echo "## Peak memory (maximum resident set size)"
  echo
  echo "From wait4, largest of the runs; a child's count starts from the runner's own resident size"
  echo "(about 2.7 MiB), so a smaller program shows that."
  echo
  echo "| command | peak KiB | database KiB | limit KiB (db + 8 MiB) | |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${mem[@]}"
  if [ ${#micro_rows[@]} -gt 0 ]; then
    echo
    echo "## Inner loops (micro-benchmarks)"
    echo
    echo "Throughput of each loop alone, in GB/s (10^9 bytes a second). \`plain:1\`: texts without a byte"
    echo "that needs an escape (the line reader: plain quoted values); \`plain:0\`: the benchmark texts,"
    echo "with 8-bit bytes, quotes and line ends."
    echo
    echo "| benchmark | GB/s | target | |"
    echo "|---|---|---|---|"
    printf '%s\n' "${micro_rows[@]}"
  fi
  if [ ${#profiles[@]} -gt 0 ]; then
    echo
    echo "## Profiles of the largest database"
    echo
    echo "perf, 20 runs of each, samples of the program's own process (shared object, symbol), 1% and more."
    echo
    printf '%s\n' "${profiles[@]}"
  fi
  if [ -n "$notes_part" ]; then
    echo
    printf '%s\n' "$notes_part"
  fi
} >bench/RESULTS.md.new
mv bench/RESULTS.md.new bench/RESULTS.md
echo
cat bench/RESULTS.md
