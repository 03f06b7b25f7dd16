#!/usr/bin/env bash
# What scripts/port-base.sh makes of VANTLE_PORT_BASE: the stand-in's port and the build's addresses.
set -uo pipefail
helper=$(cd "$(dirname "$0")/.." && pwd)/scripts/port-base.sh
failed=0

# Prints the port and the CMake values the helper sets for the given VANTLE_PORT_BASE ("-" for unset).
ports_for() {
  (
    if [[ $1 == - ]]; then unset VANTLE_PORT_BASE; else export VANTLE_PORT_BASE=$1; fi
    source "$helper"
    echo "$port_base" "${port_configure[@]+"${port_configure[@]}"}"
  ) 2>&1
}

expect() {
  local got
  got=$(ports_for "$1")
  if [[ $got != "$2" ]]; then
    echo "VANTLE_PORT_BASE=$1: expected '$2', got '$got'" >&2
    failed=1
  fi
}

expect - "8787"
expect 9600 "9600 -DVANTLE_SERVICE_URL=http://127.0.0.1:9600 -DVANTLE_STAGING_SERVICE_URL=http://127.0.0.1:9601 -DVANTLE_UPDATE_ENDPOINT=http://127.0.0.1:9600/desktop/latest.json"
for bad in abc 0 65534 "9600 9700"; do
  expect "$bad" "VANTLE_PORT_BASE must be a port number from 1 to 65533 (it uses that port and the two after it): $bad"
done
exit "$failed"
