#!/usr/bin/env bash
# End-to-end tests of the real desktop host: a private X display (Xvfb), a private D-Bus session with a
# Secret Service and a notification server, private HOME and XDG folders, WebKitWebDriver launching the
# host, then every test file in e2e/desktop/. Arguments are passed to `node --test` (e.g. a test file).
# VANTLE_HOST names the host binary (default: the build's vantle, else vantle_window); VANTLE_BUILD_DIR
# the build folder (default build/dev); VANTLE_E2E_KEEP=1 keeps the run folder (screenshots, logs).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

if [[ ${1:-} == --inside-session ]]; then
  shift
  # The Secret Service, unlocked, for the store's key.
  eval "$(printf pw | gnome-keyring-daemon --unlock --components=secrets --daemonize)"
  export GNOME_KEYRING_CONTROL
  # A notification server that logs every Notify call.
  /usr/bin/python3 -m dbusmock --template notification_daemon >"$VANTLE_NOTIFICATION_LOG" 2>&1 &
  helpers=($!)
  trap 'kill "${helpers[@]}" 2>/dev/null || true' EXIT
  has_owner() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
  }
  for _ in $(seq 100); do has_owner org.freedesktop.Notifications && break; sleep 0.1; done
  has_owner org.freedesktop.Notifications || { echo "the notification server did not start" >&2; exit 1; }

  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  WebKitWebDriver --port="$port" --host=127.0.0.1 >"$VANTLE_E2E_RUN/webdriver.log" 2>&1 &
  helpers+=($!)
  export VANTLE_WEBDRIVER_URL="http://127.0.0.1:$port"
  for _ in $(seq 100); do curl -sf "$VANTLE_WEBDRIVER_URL/status" >/dev/null && break; sleep 0.1; done
  curl -sf "$VANTLE_WEBDRIVER_URL/status" >/dev/null || { echo "WebKitWebDriver did not start" >&2; exit 1; }

  cd "$top/e2e"
  # One file at a time: the host is a single instance on this bus.
  (($#)) || set -- desktop/
  node --test --test-concurrency=1 "$@"
  exit
fi

build=$(realpath -m "${VANTLE_BUILD_DIR:-$top/build/dev}")
if [[ -z ${VANTLE_HOST:-} ]]; then
  for candidate in "$build/src/vantle" "$build/vantle" "$build/src/platform/gtk/vantle_window"; do
    if [[ -x $candidate ]]; then VANTLE_HOST=$candidate; break; fi
  done
fi
[[ -n ${VANTLE_HOST:-} && -x $VANTLE_HOST ]] || { echo "no host binary in $build: build it first" >&2; exit 1; }
[[ -d $top/e2e/node_modules/selenium-webdriver ]] || (cd "$top/e2e" && npm ci --no-audit --no-fund)

run=$(mktemp -d /tmp/vantle-desktop-e2e.XXXXXX)
xvfb_pid=""
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  if [[ ${VANTLE_E2E_KEEP:-} == 1 ]]; then echo "run folder kept: $run"; else rm -rf "$run"; fi
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$run/display" 2>"$run/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $run/display ]] && break; sleep 0.1; done
[[ -s $run/display ]] || { echo "Xvfb did not start" >&2; cat "$run/xvfb.log" >&2; exit 1; }

mkdir -p "$run/home/Downloads" "$run/data" "$run/config" "$run/cache" "$run/runtime"
chmod 700 "$run/runtime"
printf 'XDG_DOWNLOAD_DIR="%s/home/Downloads"\n' "$run" >"$run/config/user-dirs.dirs"

export DISPLAY=":$(cat "$run/display")" WEBKIT_DISABLE_COMPOSITING_MODE=1
export HOME=$run/home XDG_DATA_HOME=$run/data XDG_CONFIG_HOME=$run/config XDG_CACHE_HOME=$run/cache
export XDG_RUNTIME_DIR=$run/runtime NO_AT_BRIDGE=1
export VANTLE_HOST VANTLE_E2E_RUN=$run VANTLE_NOTIFICATION_LOG=$run/notifications.log
export VANTLE_APP_ID=${VANTLE_APP_ID:-$(grep -s '^VANTLE_IDENTIFIER:' "$build/CMakeCache.txt" | cut -d= -f2-)}
: "${VANTLE_APP_ID:=example.vek.desktop}"

dbus-run-session -- bash "$0" --inside-session "$@"
