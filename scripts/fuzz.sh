#!/usr/bin/env bash
# Builds the libFuzzer targets with the fuzz preset (clang 16 with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one from its seed corpus (fuzz/corpus/<name>/) for a fixed
# number of inputs. A crash, a sanitizer report or a broken property fails the run; the input that did it
# is kept in build/fuzz/findings/. VANTLE_FUZZ_RUNS sets the number of inputs per target.
#
# Clang 14 cannot read libstdc++ 12's std::expected; clang 16 can once __cpp_concepts claims the C++20
# value, and Asio enables its coroutines for it once told to (both in the preset's flags).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${VANTLE_FUZZ_RUNS:-20000}
source scripts/node-env.sh  # the configure step checks the web client's tools
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings=$top/build/fuzz/findings
mkdir -p "$findings"
failed=()
for seeds in fuzz/corpus/*/; do
  name=$(basename "$seeds")
  mkdir -p "$work/$name" "$work/tmp"
  # New inputs go to the run's own folder, never into the seeds.
  if TMPDIR=$work/tmp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build/fuzz/fuzz/${name}_fuzz" -runs="$runs" -seed=1 -max_len=4096 -timeout=10 \
    -artifact_prefix="$findings/$name-" "$work/$name" "$seeds" >"$work/$name.log" 2>&1; then
    echo "fuzz $name: $(grep -o 'Done [0-9]* runs' "$work/$name.log" || echo 'done')"
  else
    echo "fuzz $name FAILED:" >&2
    tail -40 "$work/$name.log" >&2
    failed+=("$name")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz targets failed: ${failed[*]} (inputs in $findings)" >&2
  exit 1
fi
