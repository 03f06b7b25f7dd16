#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: C++ (CTest), web (Vitest),
# end to end in Chromium and end to end on the real desktop host.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev -j "$(nproc)"
ctest --preset dev
if [[ -f web/package.json ]] && grep -q '"test"' web/package.json; then
  (cd web && npm test)
fi
for suite in e2e/run-browser.sh e2e/run-desktop.sh; do
  [[ -f $suite ]] && bash "$suite"
done
echo "all test suites passed"
