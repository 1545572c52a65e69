#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test:
#   0. the formatting of every source file (.clang-format);
#   1. clang-tidy over the program's sources (.clang-tidy);
#      the .deb package: built, validated, and started through its desktop
#      entry from a temporary folder it is unpacked into (installed with apt
#      and removed again only on a throw-away machine, CI=true);
#   2. each fuzz target for a bounded time (QUILMO_FUZZ_SECONDS, default 60);
#   3. the whole CTest suite in the normal build (warnings are errors in
#      every build), then the unit tests built with clang;
#   4. the whole suite once more built with AddressSanitizer and
#      UndefinedBehaviorSanitizer, in a Japanese locale (but for the desktop
#      tests with real components, label desktop, which step 3 ran).
# Arguments go to ctest (for example -R calendar). QUILMO_QUICK=1 runs step 3
# alone.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh" --test
if git -C "$here" rev-parse --git-dir >/dev/null 2>&1; then
  echo "== Formatting (.clang-format)"
  (cd "$here" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror)
fi
# Warnings are errors in every build of the test command.
"$here/scripts/build.sh" -DQUILMO_WERROR=ON

if [[ "${QUILMO_QUICK:-0}" != 1 ]]; then
  echo "== clang-tidy (.clang-tidy: the bugprone and performance families, no findings)"
  run-clang-tidy-14 -p "$here/build" -j "$(nproc)" -quiet "^$here/(store|convert|platform|windows|app)/.*\.cpp\$" >"$here/build/clang-tidy.log" 2>&1 \
    || { grep -E "(error|warning): " "$here/build/clang-tidy.log"; echo "clang-tidy found the above"; exit 1; }
  echo "== The .deb package"
  "$here/tests/package/check-package.sh" "$here/build"
  echo "== Fuzz targets"
  "$here/scripts/fuzz.sh" "${QUILMO_FUZZ_SECONDS:-60}"
fi

echo "== The test suite"
(cd "$here/build" && ctest --output-on-failure --timeout 900 "$@")
# What the input-method and desktop tests saw: the bytes saved from Japanese
# typed through ibus, fcitx5 and Mozc, the windows under Wayland, and so on
# (or why each skipped).
grep -hE "^(ok|SKIP|FAIL): |every check passed" "$here/build/Testing/Temporary/LastTest.log" 2>/dev/null || true
[[ "${QUILMO_QUICK:-0}" == 1 ]] && exit 0

echo "== The unit tests built with clang"
CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$here/build-clang" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILMO_WERROR=ON -DQUILMO_BUILD_BENCH=OFF >/dev/null
mapfile -t unit_tests < <(cd "$here/build-clang" && ctest -N -L unit | sed -n 's/^ *Test *#[0-9]*: //p')
cmake --build "$here/build-clang" --target "${unit_tests[@]}"
(cd "$here/build-clang" && ctest -L unit --output-on-failure --timeout 900)

echo "== The test suite with AddressSanitizer and UndefinedBehaviorSanitizer, in Japanese (ja_JP.UTF-8)"
# The locale is built into the build folder and found through LOCPATH: the
# system's own locales stay as they are.
mkdir -p "$here/build-asan/locale"
localedef -i ja_JP -f UTF-8 "$here/build-asan/locale/ja_JP.UTF-8"
cmake -S "$here" -B "$here/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILMO_SANITIZE=ON -DQUILMO_BUILD_BENCH=OFF -DQUILMO_WERROR=ON \
  -DQUILMO_TEST_LOCALE=ja_JP.UTF-8 -DQUILMO_TEST_LOCPATH="$here/build-asan/locale" >/dev/null
cmake --build "$here/build-asan"
cd "$here/build-asan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0" \
  ctest --output-on-failure --timeout 900 -LE desktop "$@"
