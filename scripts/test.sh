#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite in the
# normal build and once more in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target for a bounded time.
# Arguments go to ctest (for example -R calendar); QUILMO_QUICK=1 runs the
# normal build only.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh" --test
"$here/scripts/build.sh"
(cd "$here/build" && ctest --output-on-failure --timeout 900 "$@")
[[ "${QUILMO_QUICK:-0}" == 1 ]] && exit 0

echo "== The same suite with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$here" -B "$here/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILMO_SANITIZE=ON -DQUILMO_BUILD_BENCH=OFF >/dev/null
cmake --build "$here/build-asan"
(cd "$here/build-asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure --timeout 900 "$@")

"$here/scripts/fuzz.sh" "${QUILMO_FUZZ_SECONDS:-60}"
