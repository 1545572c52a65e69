#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A long soak of the random user (tst_monkey): 10,000 actions for each seed,
# one seed after another, with the actions per second and the peak memory of
# each run. It builds nothing unless asked to.
#   scripts/soak.sh [--build] [--asan] [--actions N] [--jobs J] [--minutes M] [SEED...]
#     --build     build tst_monkey first (in build/, or build-asan/ with --asan)
#     --asan      run the AddressSanitizer and UndefinedBehaviorSanitizer build
#     --actions   actions per seed (10000)
#     --jobs      seeds run side by side (1)
#     --minutes   after the seeds given, random seeds (each printed as it
#                 starts) until M minutes have passed; the last ends whole
#     SEED...     the seeds; without any (and no --minutes), five random seeds
# A failing seed prints its replay command: tst_monkey --seed S --actions N.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build" actions=10000 jobs=1 do_build=0 asan=0 minutes=0 seeds=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) do_build=1 ;;
    --asan) asan=1; build="$here/build-asan" ;;
    --actions) actions="$2"; shift ;;
    --jobs) jobs="$2"; shift ;;
    --minutes) minutes="$2"; shift ;;
    -h|--help) sed -n '3,14p' "$0"; exit 0 ;;
    *) seeds+=("$1") ;;
  esac
  shift
done
if [[ $do_build == 1 ]]; then
  sanitize=OFF; [[ $asan == 1 ]] && sanitize=ON
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILMO_WERROR=ON \
    -DQUILMO_BUILD_BENCH=OFF -DQUILMO_SANITIZE=$sanitize >/dev/null
  ninja -C "$build" tst_monkey
fi
program="$build/tests/tst_monkey"
[[ -x "$program" ]] || { echo "no $program: build it, or pass --build" >&2; exit 2; }
random_seed() { od -An -N4 -tu4 /dev/urandom | tr -d ' '; }
if [[ ${#seeds[@]} == 0 && $minutes == 0 ]]; then
  for _ in 1 2 3 4 5; do seeds+=("$(random_seed)"); done
  echo "random seeds: ${seeds[*]}"
fi
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/tests/lsan.supp:print_suppressions=0}"
logs="$(mktemp -d "${TMPDIR:-/tmp}/quilmo-soak-XXXXXX")"
echo "logs in $logs"

# One seed: its run under /usr/bin/time -v when there is one (the peak
# resident memory), else the figure from /proc as the run ends.
soak_one() {
  local seed="$1" log="$logs/seed-$1.log" rc=0
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -v "$program" --seed "$seed" --actions "$actions" >"$log" 2>&1 || rc=$?
  else
    "$program" --seed "$seed" --actions "$actions" >"$log" 2>&1 || rc=$?
  fi
  local rate peak
  rate="$(sed -n 's/.*(\([0-9.]*\) actions\/s).*/\1/p' "$log" | tail -n 1)"
  peak="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")"
  [[ -n "$peak" ]] && peak="$((peak / 1024)) MiB" || peak="$(sed -n 's/.*resident \([0-9]* MiB\).*/\1/p' "$log" | tail -n 1)"
  if [[ $rc == 0 ]]; then
    echo "seed $seed: passed, ${rate:-?} actions/s, peak memory ${peak:-?}"
  else
    echo "seed $seed: FAILED ($rc), replay: $program --seed $seed --actions $actions"
    grep -A3 'FAILED\|ERROR: AddressSanitizer\|runtime error' "$log" | head -n 20 || true
  fi
  return $rc
}

failed=0 running=0 started=0 start=$SECONDS
start_one() {
  soak_one "$1" &
  running=$((running + 1)) started=$((started + 1))
  if [[ $running -ge $jobs ]]; then wait -n || failed=1; running=$((running - 1)); fi
}
for seed in "${seeds[@]}"; do start_one "$seed"; done
while [[ $((SECONDS - start)) -lt $((minutes * 60)) ]]; do
  seed="$(random_seed)"
  echo "seed $seed: started at $((SECONDS - start)) s"
  start_one "$seed"
done
while [[ $running -gt 0 ]]; do wait -n || failed=1; running=$((running - 1)); done
elapsed=$((SECONDS - start))
echo "soak of $started seeds x $actions actions: $elapsed s ($((started * actions / (elapsed > 0 ? elapsed : 1))) actions/s in all), $([[ $failed == 0 ]] && echo passed || echo FAILED)"
exit $failed
