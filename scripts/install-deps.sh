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

if ((${#missing[@]})); then
  sudo=""; [[ $(id -u) -eq 0 ]] || sudo=sudo
  echo "installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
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
