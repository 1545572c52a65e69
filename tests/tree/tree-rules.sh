#!/usr/bin/env bash
# Rules of the source tree that no compiler checks:
#   1. one loop lists folders: readdir stands in store/diary/FolderFile.cpp
#      alone (everything else lists through forEachEntry);
#   2. no storage function takes the diary folder as text: the headers of
#      the storage rooms name it as a DataFolder;
#   3. every source file begins with its SPDX licence line.
#   tree-rules.sh SOURCE-FOLDER
set -euo pipefail
cd "$1"
fail=0
readdirs=$(grep -rlE '\breaddir\s*\(' --include='*.cpp' --include='*.h' store convert platform windows app || true)
if [[ "$readdirs" != "store/diary/FolderFile.cpp" ]]; then
  echo "FAIL: readdir is called outside store/diary/FolderFile.cpp:"; echo "$readdirs"; fail=1
fi
strings=$(grep -nE '(const QString|QString) *&? *(folder|dataFolder|diary)\b' store/*/*.h || true)
if [[ -n "$strings" ]]; then
  echo "FAIL: a storage function takes the diary folder as text:"; echo "$strings"; fail=1
fi
missing=$(for f in $(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h'); do
  head -n 1 "$f" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || echo "$f"; done)
if [[ -n "$missing" ]]; then
  echo "FAIL: source files without the SPDX line:"; echo "$missing" | head -20; fail=1
fi
[[ $fail == 0 ]] && echo "ok: one listing loop, the folder as a DataFolder, an SPDX line in every source file"
exit $fail
