#!/usr/bin/env bash
# Installs what is missing, builds the program against the local stand-in service, starts the stand-in
# (unless something already answers on its port) and then the program. Extra arguments go to the program.
# VANTLE_PORT_BASE=N puts the stand-in on port N instead of 8787 (and the build's staging address on N+1).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "no display: run this inside a desktop session (DISPLAY or WAYLAND_DISPLAY must be set)" >&2
  exit 1
fi

source scripts/port-base.sh
bash scripts/install-deps.sh
source scripts/node-env.sh
cmake --preset dev "${port_configure[@]+"${port_configure[@]}"}"
cmake --build --preset dev --target vantle -j "$(nproc)"

service_pid=""
cleanup() { [[ -n $service_pid ]] && kill "$service_pid" 2>/dev/null || true; }
trap cleanup EXIT
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
if [[ -f localservice/server.mjs ]] && ! port_open "$port_base"; then
  node localservice/server.mjs --port "$port_base" &
  service_pid=$!
  for _ in $(seq 50); do port_open "$port_base" && break; sleep 0.1; done
fi

build/dev/src/vantle "$@"
