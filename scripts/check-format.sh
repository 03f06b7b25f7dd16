#!/usr/bin/env bash
# Checks that every C++ file of the repository is formatted as .clang-format says, with the pinned
# clang-format; `--fix` formats them instead. CLANG_FORMAT names another binary of the same version.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
tool=${CLANG_FORMAT:-clang-format-14}
command -v "$tool" >/dev/null || { echo "$tool is missing: run bash scripts/install-deps.sh" >&2; exit 1; }
mapfile -d '' files < <(find config src tests benchmarks fuzz tools -type f \( -name '*.cpp' -o -name '*.hpp' \) -print0 | sort -z)
((${#files[@]})) || { echo "no C++ files found under $top" >&2; exit 1; }
if [[ ${1:-} == --fix ]]; then
  "$tool" -i "${files[@]}"
else
  "$tool" --dry-run -Werror "${files[@]}" || {
    echo "C++ files differ from .clang-format: run bash scripts/check-format.sh --fix" >&2
    exit 1
  }
fi
