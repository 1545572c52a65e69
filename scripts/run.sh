#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and starts the journal.
# The journal keeps its files in the folder it runs in: the folder given as the
# argument, or ~/Quilmo by default (created when missing).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
data="${1:-$HOME/Quilmo}"
mkdir -p -- "$data"
cd -- "$data"
exec "$here/build/quilmo"
