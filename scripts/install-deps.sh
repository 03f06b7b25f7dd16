#!/usr/bin/env bash
# Installs what the build, the program and the tests need, and nothing twice:
# Debian packages through apt-get (with sudo when not root), npm packages from the lock files.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  # native libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libasio-dev libcurl4-openssl-dev nlohmann-json3-dev
  libbrotli-dev libsodium-dev libsecret-1-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  # the C++ formatting check (the version is pinned: another one formats differently)
  clang-format-14
  # the clang build and the fuzz targets (libFuzzer and the sanitizer runtimes)
  clang-16 libclang-rt-16-dev
  # web client and stand-in service
  nodejs npm
  # end-to-end: browser, display, session bus, web driver, secret service, notifications, signing
  chromium xvfb xauth dbus dbus-x11 webkit2gtk-driver gnome-keyring libsecret-tools
  python3 python3-dbusmock minisign desktop-file-utils xdg-utils procps x11-utils curl
  # end-to-end: reading the colours on the screen (GTK from Debian's python3)
  python3-gi gir1.2-gtk-3.0
  # end-to-end: a window manager to minimize and focus windows under, and a tool that asks it to
  openbox xdotool
  # end-to-end: a real ActionCable server (e2e/actioncable/) as a second realtime peer
  ruby-actioncable puma
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The machine image may carry a newer Node.js than Debian's; keep it.
if command -v node >/dev/null && command -v npm >/dev/null; then
  tmp=(); for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || tmp+=("$p"); done
  missing=("${tmp[@]+"${tmp[@]}"}")
fi

# Another apt-get may hold the package lock (a fresh machine's own updates at boot often do): wait for it, up
# to VANTLE_APT_LOCK_WAIT seconds, saying so. apt waits for the dpkg lock itself once given a timeout, but not
# for the lists lock of `update` nor for the archives lock, so a step that failed on a lock runs again.
lock_wait=${VANTLE_APT_LOCK_WAIT:-300}
[[ $lock_wait =~ ^[0-9]+$ ]] || { echo "VANTLE_APT_LOCK_WAIT must be a number of seconds: $lock_wait" >&2; exit 1; }
lock_error='^E: (Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock)'
apt_get() {
  local deadline=$((SECONDS + lock_wait)) errors rc left said=""
  errors=$(mktemp)
  while :; do
    left=$((deadline - SECONDS))
    ((left > 0)) || left=0
    rc=0
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$left" "$@" 2>"$errors" || rc=$?
    if ((rc == 0)) || ! grep -Eq "$lock_error" "$errors"; then
      cat "$errors" >&2
      rm -f "$errors"
      return "$rc"
    fi
    # apt's own words name the lock and who holds it: shown once, and again when the wait ends.
    if ((SECONDS >= deadline)); then
      cat "$errors" >&2
      rm -f "$errors"
      echo "another package manager (an apt-get, or the machine's own updates) held the package lock for" \
        "$lock_wait seconds; run scripts/install-deps.sh again once it has finished" >&2
      exit 1
    fi
    if [[ -z $said ]]; then
      cat "$errors" >&2
      echo "another package manager holds the package lock; waiting up to $lock_wait seconds for it"
      said=1
    fi
    sleep 3
  done
}

if ((${#missing[@]})); then
  sudo=""; [[ $(id -u) -eq 0 ]] || sudo=sudo
  echo "installing: ${missing[*]}"
  apt_get update -q
  apt_get install -y -q --no-install-recommends "${missing[@]}"
fi

# The web tools (vite 8, jsdom, ESLint 10) need Node.js ^20.19, ^22.13 or >= 24; Debian 12's is 18. An older
# one gets a current Node.js and npm from the npm registry in .tools/node, which scripts/node-env.sh puts on
# PATH.
local_node=(node@22.23.3 npm@10.9.11)
node_fits() {
  local version major minor
  version=$(node -p process.versions.node 2>/dev/null) || return 1
  major=${version%%.*} minor=${version#*.} minor=${minor%%.*}
  ((major == 20 && minor >= 19 || major == 22 && minor >= 13 || major >= 24))
}
source "$top/scripts/node-env.sh"
if ! node_fits; then
  echo "Node.js $(node --version 2>/dev/null || echo '(none)') is too old for the web tools (they need ^20.19, ^22.13 or >= 24)"
  echo "installing ${local_node[*]} from the npm registry into .tools/node"
  mkdir -p "$top/.tools/node"
  npm install --prefix "$top/.tools/node" --no-audit --no-fund "${local_node[@]}"
  source "$top/scripts/node-env.sh"
  node_fits || { echo "no usable Node.js: install Node.js 20.19 or later and run this again" >&2; exit 1; }
fi

for dir in web localservice e2e; do
  [[ -f $top/$dir/package-lock.json ]] || continue
  if [[ ! -d $top/$dir/node_modules ]] || [[ $top/$dir/package-lock.json -nt $top/$dir/node_modules/.package-lock.json ]]; then
    (cd "$top/$dir" && npm ci --no-audit --no-fund)
  fi
done
