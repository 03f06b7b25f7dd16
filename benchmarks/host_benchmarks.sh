#!/usr/bin/env bash
# The benchmarks that need the real host: the bridge's round trip and save_download of a large body, each
# beside what this web view itself costs. They run in the desktop harness (Xvfb, a private session,
# WebKitWebDriver) on the build's host; arguments choose files (default: all). Prints figures; not run by CI.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
(($#)) || set -- host_bridge.bench.mjs host_download.bench.mjs
files=()
for file in "$@"; do files+=("../benchmarks/$(basename "$file")"); done
exec bash "$top/e2e/run-desktop.sh" "${files[@]}"
