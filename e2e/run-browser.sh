#!/usr/bin/env bash
# Browser end-to-end suite: tests of the stand-in service, then the web client built against two
# stand-ins (service and staging), served on loopback and driven in Debian's Chromium.
# Ports: VANTLE_E2E_SERVICE_PORT (8787), VANTLE_E2E_STAGING_PORT (8788), VANTLE_E2E_WEB_PORT (4173).
# VANTLE_E2E_WEB_DIR: a web client already built against these ports; skips the build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
service_port=${VANTLE_E2E_SERVICE_PORT:-8787}
staging_port=${VANTLE_E2E_STAGING_PORT:-8788}
web_port=${VANTLE_E2E_WEB_PORT:-4173}
out=$top/e2e/out/browser-$service_port
mkdir -p "$out"

for dir in localservice e2e web; do
  [[ -d $top/$dir/node_modules ]] || (cd "$top/$dir" && npm ci --no-audit --no-fund)
done

echo "== stand-in service tests"
(cd "$top/localservice" && node --test test/*.test.mjs)

web_dir=${VANTLE_E2E_WEB_DIR:-$out/web}
if [[ -z ${VANTLE_E2E_WEB_DIR:-} ]]; then
  echo "== building the web client against http://127.0.0.1:$service_port"
  (cd "$top/web" && VANTLE_WEB_OUT="$web_dir" VANTLE_SERVICE_URL="http://127.0.0.1:$service_port" \
    VANTLE_STAGING_SERVICE_URL="http://127.0.0.1:$staging_port" npm run build >"$out/build.log" 2>&1) \
    || { cat "$out/build.log"; exit 1; }
fi
echo "== building the test pages"
(cd "$top/web" && VANTLE_FIXTURES_OUT="$out/fixtures" ./node_modules/.bin/vite build \
  --config "$top/e2e/browser/fixtures/vite.config.mjs" >"$out/fixtures.log" 2>&1) || { cat "$out/fixtures.log"; exit 1; }

# The stand-ins' controls open only to requests carrying this run's secret; the tests read it too.
VANTLE_CONTROL_SECRET=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
export VANTLE_CONTROL_SECRET

pids=()
stop() {
  for pid in "${pids[@]+"${pids[@]}"}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]+"${pids[@]}"}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop EXIT

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for port in "$service_port" "$staging_port" "$web_port"; do
  port_free "$port" || { echo "port $port is in use; set VANTLE_E2E_*_PORT" >&2; exit 1; }
done

node "$top/localservice/server.mjs" --port "$service_port" --quiet >"$out/service.log" 2>&1 & pids+=($!)
node "$top/localservice/server.mjs" --port "$staging_port" --quiet >"$out/staging.log" 2>&1 & pids+=($!)
node "$top/e2e/browser/static-server.mjs" "$web_dir" "$web_port" "/__fixtures=$out/fixtures" >"$out/web.log" 2>&1 & pids+=($!)

for port in "$service_port" "$staging_port" "$web_port"; do
  for _ in $(seq 50); do port_free "$port" || break; sleep 0.1; done
  port_free "$port" && { echo "nothing listens on $port" >&2; cat "$out"/*.log >&2; exit 1; }
done

shopt -s nullglob
tests=("$@")
((${#tests[@]})) || tests=("$top"/e2e/browser/*.test.mjs)
((${#tests[@]})) || { echo "no browser tests"; exit 0; }
echo "== browser tests"
E2E_WEB_URL="http://127.0.0.1:$web_port" E2E_SERVICE_URL="http://127.0.0.1:$service_port" \
  E2E_STAGING_URL="http://127.0.0.1:$staging_port" \
  node --test --test-concurrency=1 "${tests[@]}"
