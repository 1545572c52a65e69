#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and libFuzzer and runs each for a bounded
# time (seconds, default 60), starting from the committed seeds and the kept
# regression inputs. The committed folders are only read.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
missing=()
for p in clang-14 libfuzzer-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  as_root=(); [[ $(id -u) -ne 0 ]] && as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILMO_FUZZ=ON -DQUILMO_BUILD_TESTS=OFF -DQUILMO_BUILD_BENCH=OFF >/dev/null
cmake --build "$here/build-fuzz" --target fuzz_decoder fuzz_textfile fuzz_journal fuzz_health fuzz_userfile fuzz_convertfield fuzz_import
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for target in decoder textfile journal health userfile convertfield import; do
  mkdir -p "$work/$target"
  cp "$here/fuzz/corpus/$target/"* "$work/$target/"
  inputs=("$work/$target")
  [[ -d "$here/fuzz/regressions/$target" ]] && inputs+=("$here/fuzz/regressions/$target")
  echo "== fuzz_$target for ${seconds}s"
  "$here/build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$work/" "${inputs[@]}" 2>&1 | grep -E "^(stat::number_of_executed_units|Done|==|property|SUMMARY)" || true
  if ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* >/dev/null 2>&1; then
    echo "fuzz_$target found a failing input:"; ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* 2>/dev/null
    exit 1
  fi
done
