#!/usr/bin/env bash
# Installs what is missing, checks the web code's format, lint and types, builds everything and runs every
# test: C++ (CTest, also under the sanitizers), the fuzz targets, web (Vitest), end to end in Chromium and
# end to end on the real desktop host.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# Each step's time, printed when the run ends (failed or not), so that the slowest stands out.
times=()
step() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  times+=("$(printf '%6ds  %s' $((SECONDS - start)) "$name")")
}
print_times() {
  local status=$?
  ((${#times[@]})) || return 0
  echo "== time of each step$( ((status)) && echo ", up to the one that failed"):"
  printf '%s\n' "${times[@]}"
  printf '%6ds  all\n' "$SECONDS"
}
trap print_times EXIT

step "install what is missing" bash scripts/install-deps.sh
source scripts/node-env.sh
# The web code's habits first: they take seconds and fail before the long build.
step "web format, lint and types" bash -c 'cd web && npm run --silent format:check && npm run --silent lint &&
  npm run --silent typecheck'
# VANTLE_PORT_BASE=N moves the loopback ports of the suites (service N, staging N+1, web N+2), so two
# checkouts can run their tests side by side.
source scripts/port-base.sh
if [[ -n ${VANTLE_PORT_BASE:-} ]]; then
  export VANTLE_E2E_SERVICE_PORT=$port_base VANTLE_E2E_STAGING_PORT=$((port_base + 1))
  export VANTLE_E2E_WEB_PORT=$((port_base + 2))
fi
step "configure" cmake --preset dev "${port_configure[@]+"${port_configure[@]}"}"
step "build" cmake --build --preset dev -j "$(nproc)"
step "C++ tests" ctest --preset dev
# The C++ tests once more under AddressSanitizer and UndefinedBehaviorSanitizer: only the test programs
# are built in that tree.
step "sanitizer configure" cmake --preset asan
step "sanitizer build" cmake --build --preset asan -j "$(nproc)"
step "C++ tests under the sanitizers" ctest --preset asan
# Every reader of outside input under libFuzzer, for a short fixed number of inputs each.
step "fuzz targets" bash scripts/fuzz.sh
# Every suite named here must exist: a missing one fails the run instead of being skipped.
step "web tests" bash -c 'cd web && npm test'
for suite in e2e/run-browser.sh e2e/run-desktop.sh; do
  [[ -f $suite ]] || { echo "test suite $suite is missing" >&2; exit 1; }
  step "$suite" bash "$suite"
done
echo "all test suites passed"
