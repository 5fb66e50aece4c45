#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for MINUTES (default 10) on its seed corpus, then
# prints per target how many inputs it ran and what it found. Exit status 1 when any target found
# a crash, a leak, a timeout or an out-of-memory, 2 for a usage error.
#
#   scripts/fuzz.sh [-t NAME[,NAME…]] [-j N] [MINUTES]
#
# Seeds stay as they are in fuzz/corpus/NAME; new inputs go to build/corpus/NAME, the inputs that
# fail to build/fuzz-findings/NAME/ (crash-…, leak-…, timeout-…, oom-…) and each run's log to
# build/fuzz-logs/NAME.log. A target goes on after a finding, so a long run reports them all.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: scripts/fuzz.sh [-t NAME[,NAME...]] [-j N] [MINUTES]

Builds the fuzz targets (build/fuzz) and runs each for MINUTES minutes (default 10).
  -t, --targets NAMES  only these targets, comma-separated (packed, d2m, dtx, ...; fuzz_ optional)
  -j, --jobs N         run N targets at once (default 1; each uses one core)
  -l, --list           list the targets and exit
  -h, --help           show this help
New inputs: build/corpus/NAME; failing inputs: build/fuzz-findings/NAME; logs: build/fuzz-logs.
EOF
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
  # The child processes write their own sanitizer reports; the parent's log carries the totals.
  "build/fuzz/fuzz/fuzz_$name" "$corpus" "fuzz/corpus/$name" \
      -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1 || true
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
done
exit $status
