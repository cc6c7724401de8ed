#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz) and runs each for SECONDS (default 60),
# starting from its seeds in fuzz/corpus/<target> plus what earlier runs found in
# build-fuzz/corpus/<target>. Prints per target the executions, their rate, the corpus size and
# whether it crashed; exits non-zero when any did (the input is kept in build-fuzz/artifacts).
#   FUZZ_JOBS=n      targets run at the same time (default: the number of processors)
#   FUZZ_TARGETS="a b"  only these targets (names without the fuzz_ prefix)
#   FUZZ_MAX_LEN=n   the longest input for every target instead of its own
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "Użycie: scripts/fuzz.sh [SEKUNDY]" >&2; exit 2; }
jobs=${FUZZ_JOBS:-$(nproc)}

scripts/install-deps.sh
# Line tables are all a report needs, and build much faster than full debug information.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABULO_FUZZ=ON -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DTABULO_GUI=OFF -DTABULO_TESTS=OFF -DTABULO_BENCH=OFF -DTABULO_WERROR=ON >/dev/null
cmake --build build-fuzz --target fuzzers -j "$(nproc)"

# The longest input per target: enough for several lines, rows or elements; the table texts and
# the settings get room for the sizes that once cost their square.
declare -A max_len=(
  [sepparser]=4096 [expressions]=4096 [ccv]=32768 [settings]=32768 [jpkreader]=16384 [validator]=16384
)
# Tokens the mutations would hardly guess.
declare -A dict=([expressions]=expressions [settings]=settings [jpkreader]=xml [validator]=xml)
read -r -a targets <<<"${FUZZ_TARGETS:-sepparser expressions ccv settings jpkreader validator}"

run_one() {
  local t=$1 work=build-fuzz/corpus/$1 art=build-fuzz/artifacts/$1/ log=build-fuzz/logs/$1.log
  mkdir -p "$work" "$art" build-fuzz/logs
  local rc=0 extra=()
  [[ -n "${dict[$t]:-}" ]] && extra+=(-dict="fuzz/${dict[$t]}.dict")
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
    "build-fuzz/bin/fuzz_$t" "$work" "fuzz/corpus/$t" -max_total_time="$seconds" -max_len="${FUZZ_MAX_LEN:-${max_len[$t]}}" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$art" "${extra[@]}" >"$log" 2>&1 || rc=$?
  echo "$rc" >"build-fuzz/logs/$t.rc"
}

running=0
for t in "${targets[@]}"; do
  [[ -n "${max_len[$t]:-}" ]] || { echo "Nieznany cel: $t" >&2; exit 2; }
  echo "fuzz_$t: ${seconds} s"
  run_one "$t" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=0
printf '\n%-12s %12s %9s %8s %10s  %s\n' target executions exec/s corpus peak_MB result
for t in "${targets[@]}"; do
  log=build-fuzz/logs/$t.log
  rc=$(cat "build-fuzz/logs/$t.rc")
  stat() { grep -o "stat::$1: *[0-9]*" "$log" | tail -1 | grep -o '[0-9]*$' || echo '-'; }
  corpus=$(grep -o 'corp: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo '-')
  result=ok
  if [[ "$rc" != 0 ]]; then
    result="CRASH (kod $rc): $(ls -t "build-fuzz/artifacts/$t" 2>/dev/null | head -1)"
    failed=1
  fi
  printf '%-12s %12s %9s %8s %10s  %s\n' "$t" "$(stat number_of_executed_units)" "$(stat average_exec_per_sec)" \
    "$corpus" "$(stat peak_rss_mb)" "$result"
done
if ((failed)); then
  for t in "${targets[@]}"; do
    [[ "$(cat "build-fuzz/logs/$t.rc")" == 0 ]] && continue
    echo; echo "== fuzz_$t (build-fuzz/logs/$t.log)"
    grep -E -A25 "ERROR: |runtime error|==[0-9]+==|Test unit written" "build-fuzz/logs/$t.log" | head -60
  done
fi
exit "$failed"
