#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for MINUTES (default 10) on its seed corpus, then
# prints per target how many inputs it ran and what it found. Exit status 1 when any target found
# a crash, a leak, a timeout or an out-of-memory, 2 for a usage error.
#
#   scripts/fuzz.sh [-t NAME[,NAME…]] [-j N] [MINUTES]
#   scripts/fuzz.sh --report
#
# Each run adds its time, executions and findings to fuzz/hours.tsv (committed), so the total time
# every target has been fuzzed survives across runs and machines; --report prints it against the
# goal of one hour per target.
#
# Seeds stay as they are in fuzz/corpus/NAME; new inputs go to build/corpus/NAME, the inputs that
# fail to build/fuzz-findings/NAME/ (crash-…, leak-…, timeout-…, oom-…) and each run's log to
# build/fuzz-logs/NAME.log. A target goes on after a finding, so a long run reports them all.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: scripts/fuzz.sh [-t NAME[,NAME...]] [-j N] [MINUTES]
       scripts/fuzz.sh --report

Builds the fuzz targets (build/fuzz) and runs each for MINUTES minutes (default 10).
  -t, --targets NAMES  only these targets, comma-separated (packed, d2m, dtx, ...; fuzz_ optional)
  -j, --jobs N         run N targets at once (default 1; each uses one core)
  -l, --list           list the targets and exit
  -r, --report         print how long each target has been fuzzed in total (fuzz/hours.tsv) and exit
  -h, --help           show this help
New inputs: build/corpus/NAME; failing inputs: build/fuzz-findings/NAME; logs: build/fuzz-logs.
Every run adds its seconds, executions and findings per target to fuzz/hours.tsv.
EOF
}

record=fuzz/hours.tsv
goal_seconds=3600

# The record: one row per target (target, seconds, executions, findings), tab-separated, with a
# header. Targets never run show as 0 in the report.
report() {
  [ -f "$record" ] || printf 'target\tseconds\texecutions\tfindings\n' >"$record"
  printf '%-16s %10s %8s %14s %9s  %s\n' target seconds hours executions findings "goal: 1 h each"
  all_targets | awk -F'\t' -v goal="$goal_seconds" '
    FNR == NR { if (FNR > 1) { sec[$1] = $2; ex[$1] = $3; fi[$1] = $4 } next }
    {
      s = sec[$0] + 0; e = ex[$0] + 0; f = fi[$0] + 0
      total += s
      left = goal - s
      state = left <= 0 ? "reached" : sprintf("%d min to go", int((left + 59) / 60))
      printf "%-16s %10d %8.2f %14.0f %9d  %s\n", $0, s, s / 3600, e, f, state
    }
    END { printf "%-16s %10d %8.2f\n", "total", total, total / 3600 }' "$record" -
}

# Adds one run of a target to the record; the file is rewritten beside itself and renamed, so an
# interrupted update never leaves half a record.
add_to_record() {
  local name="$1" seconds="$2" runs="$3" findings="$4"
  [ -f "$record" ] || printf 'target\tseconds\texecutions\tfindings\n' >"$record"
  awk -F'\t' -v OFS='\t' -v n="$name" -v s="$seconds" -v e="$runs" -v f="$findings" '
    NR == 1 { print; next }
    $1 == n { $2 += s; $3 += e; $4 += f; found = 1 }
    { rows[++count] = $0 }
    END { if (!found) rows[++count] = n OFS s OFS e OFS f
          for (i = 1; i <= count; i++) print rows[i] | "sort" }' "$record" >"$record.new"
  mv "$record.new" "$record"
}

all_targets() {
  for f in fuzz/*.cpp; do basename "$f" .cpp; done
}

minutes=10
jobs=1
selected=""
while (($#)); do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    -l|--list) all_targets; exit 0 ;;
    -r|--report) report; exit 0 ;;
    -t|--targets) [ $# -ge 2 ] || { echo "fuzz.sh: $1 needs a value (try --help)" >&2; exit 2; }
                  selected="$2"; shift 2 ;;
    --targets=*) selected="${1#*=}"; shift ;;
    -j|--jobs) [ $# -ge 2 ] || { echo "fuzz.sh: $1 needs a value (try --help)" >&2; exit 2; }
               jobs="$2"; shift 2 ;;
    --jobs=*) jobs="${1#*=}"; shift ;;
    -*) echo "fuzz.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
    *) minutes="$1"; shift ;;
  esac
done
[[ "$minutes" =~ ^[0-9]+([.][0-9]+)?$ ]] && [[ "$minutes" != 0 ]] ||
  { echo "fuzz.sh: MINUTES must be a positive number, not '$minutes'" >&2; exit 2; }
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: --jobs must be a positive number, not '$jobs'" >&2; exit 2; }
seconds=$(awk -v m="$minutes" 'BEGIN { s = int(m * 60 + 0.5); print (s < 1 ? 1 : s) }')

targets=()
if [ -n "$selected" ]; then
  IFS=, read -ra names <<<"$selected"
  for name in "${names[@]}"; do
    name="${name#fuzz_}"
    [ -f "fuzz/$name.cpp" ] || { echo "fuzz.sh: no target '$name'; there are: $(all_targets | xargs)" >&2; exit 2; }
    targets+=("$name")
  done
else
  mapfile -t targets < <(all_targets)
fi

scripts/setup.sh
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# -O1 -g without NDEBUG: fast enough to fuzz, with readable stacks and every check kept.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="-O1 -g" "${launcher[@]}" \
      -DPELLOMIR_FUZZ=ON -DPELLOMIR_TESTS=OFF -DPELLOMIR_APP=OFF >/dev/null
cmake --build build/fuzz --target "${targets[@]/#/fuzz_}"

mkdir -p build/fuzz-logs
echo "Fuzzing ${targets[*]} for $minutes min each, $jobs at a time"

# One target: fork mode with the finding kinds ignored, so the run goes on after a finding and
# keeps every failing input. The corpus and the findings stay outside the repository.
run_target() {
  local name="$1" seconds="$2"
  local corpus="build/corpus/$name" findings="build/fuzz-findings/$name" log="build/fuzz-logs/$name.log"
  mkdir -p "$corpus" "$findings"
  touch "$findings/.started"
  local start=$SECONDS
  # The child processes write their own sanitizer reports; the parent's log carries the totals.
  "build/fuzz/fuzz/fuzz_$name" "$corpus" "fuzz/corpus/$name" \
      -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1 || true
  echo $((SECONDS - start)) >"build/fuzz-logs/$name.seconds"
}
export -f run_target

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$1" "$2"' _ {} "$seconds"

# Totals: the parent's last progress line ("#RUNS: cov: … oom/timeout/crash: O/T/C …") gives the
# executions; the files written to the findings folder during this run give the findings.
status=0
printf '\n%-10s %14s %8s %8s %8s %8s  %s\n' target executions crashes leaks timeouts ooms findings
for name in "${targets[@]}"; do
  log="build/fuzz-logs/$name.log" findings="build/fuzz-findings/$name"
  runs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#' || true)
  count() { find "$findings" -maxdepth 1 -type f -name "$1-*" -newer "$findings/.started" | wc -l; }
  crashes=$(count crash) leaks=$(count leak) timeouts=$(count timeout) ooms=$(count oom)
  note="-"
  if ((crashes + leaks + timeouts + ooms)); then
    note="$findings/"
    status=1
  elif ! grep -q 'INFO: exiting:' "$log"; then
    # The run ended without its closing line: the fuzzer itself failed (see the log).
    note="did not finish: $log"
    status=1
  fi
  printf '%-10s %14s %8d %8d %8d %8d  %s\n' "$name" "${runs:-?}" "$crashes" "$leaks" "$timeouts" "$ooms" "$note"
  add_to_record "$name" "$(cat "build/fuzz-logs/$name.seconds")" "${runs:-0}" $((crashes + leaks + timeouts + ooms))
done
echo
report
exit $status
