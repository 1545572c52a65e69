# SPDX-License-Identifier: GPL-3.0-or-later
# What the tests that run a real desktop component share; sourced, not run.
#   skip_without TOOL...   exits 77 (skipped), naming the first tool missing
#   make_work NAME         a private folder $work (/tmp/quilmo-NAME-XXXXXX) and
#                          the list pids; at exit every process whose id was
#                          added to pids is ended by that id, and $work removed
# A script that must end more than its own processes defines cleanup again.

skip_without() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null \
      || { echo "SKIP: $tool is not installed (scripts/install-deps.sh --test installs it)"; exit 77; }
  done
}

cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}

make_work() {
  work="$(mktemp -d "/tmp/quilmo-$1-XXXXXX")"
  pids=()
  trap cleanup EXIT
}
