#!/usr/bin/env bash
# Installs what is missing, checks the web code's format, lint and types, builds everything and runs every
# test: C++ (CTest, also under the sanitizers), the fuzz targets, web (Vitest), end to end in Chromium and
# end to end on the real desktop host.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
source scripts/node-env.sh
# The web code's habits first: they take seconds and fail before the long build.
(cd web && npm run --silent format:check && npm run --silent lint && npm run --silent typecheck)
# VANTLE_PORT_BASE=N moves the loopback ports of the suites (service N, staging N+1, web N+2), so two
# checkouts can run their tests side by side.
source scripts/port-base.sh
if [[ -n ${VANTLE_PORT_BASE:-} ]]; then
  export VANTLE_E2E_SERVICE_PORT=$port_base VANTLE_E2E_STAGING_PORT=$((port_base + 1))
  export VANTLE_E2E_WEB_PORT=$((port_base + 2))
fi
cmake --preset dev "${port_configure[@]+"${port_configure[@]}"}"
cmake --build --preset dev -j "$(nproc)"
ctest --preset dev
# The C++ tests once more under AddressSanitizer and UndefinedBehaviorSanitizer: only the test programs
# are built in that tree.
cmake --preset asan
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan
# Every reader of outside input under libFuzzer, for a short fixed number of inputs each.
bash scripts/fuzz.sh
# Every suite named here must exist: a missing one fails the run instead of being skipped.
(cd web && npm test)
for suite in e2e/run-browser.sh e2e/run-desktop.sh; do
  [[ -f $suite ]] || { echo "test suite $suite is missing" >&2; exit 1; }
  bash "$suite"
done
echo "all test suites passed"
