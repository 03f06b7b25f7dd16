#!/usr/bin/env bash
# scripts/install-deps.sh started while another process holds the package locks: it waits for them, saying
# so, and ends green once they are free; held for good, it gives up with a sentence that says why; an apt-get
# that fails for another reason fails the script at once, with apt's own words. The real
# apt-get runs on a package root of its own in a temporary folder (APT_CONFIG), which lists the one package
# the stub dpkg-query calls missing as installed, so nothing is fetched and dpkg never runs.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
holder_pid=""
cleanup() {
  [[ -z $holder_pid ]] || kill "$holder_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
failed=0
fail() {
  echo "$1" >&2
  failed=1
}

# A copy of the script in a tree without package locks: its npm step has nothing to install.
mkdir -p "$tmp/tree/scripts" "$tmp/bin"
cp "$top/scripts/install-deps.sh" "$top/scripts/node-env.sh" "$tmp/tree/scripts/"

root=$tmp/root
mkdir -p "$root"/{dpkg,lists/partial,cache/archives/partial,etc/apt.conf.d,etc/preferences.d,etc/sources.list.d,log}
: >"$root/etc/sources.list"
printf '%s\n' "Package: xdotool" "Status: install ok installed" "Version: 1:3.0" "Architecture: all" \
  "Maintainer: Nobody <nobody@example.invalid>" "Description: stands in for a missing package" "" >"$root/dpkg/status"
cat >"$tmp/apt.conf" <<EOF
Dir "$root/";
Dir::State "$root/";
Dir::State::Lists "$root/lists/";
Dir::State::status "$root/dpkg/status";
Dir::Cache "$root/cache/";
Dir::Etc "$root/etc/";
Dir::Log "$root/log/";
Dir::Bin::dpkg "/bin/false";
EOF
export APT_CONFIG=$tmp/apt.conf TMPDIR=$tmp

# xdotool is the one package missing; sudo (asked for when not root) keeps APT_CONFIG.
cat >"$tmp/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
[[ ${!#} == xdotool ]] && exit 1
printf 'install ok installed'
EOF
printf '#!/bin/sh\nexec "$@"\n' >"$tmp/bin/sudo"
chmod +x "$tmp/bin/dpkg-query" "$tmp/bin/sudo"
export PATH="$tmp/bin:$PATH"

# Holds apt's own (fcntl) locks, as a running apt-get does: those of the lists and of dpkg's frontend. Each
# line on its input releases the lock of that name.
start_holder() {
  coproc holder {
    python3 -u -c '
import fcntl, sys
held = {}
for path in sys.argv[1:]:
    held[path] = open(path, "w")
    fcntl.lockf(held[path], fcntl.LOCK_EX)
print("held")
for line in sys.stdin:
    held.pop(line.strip()).close()
    print("released")
' "$root/lists/lock" "$root/dpkg/lock-frontend"
  }
  holder_pid=$holder_PID
  local answer
  read -r answer <&"${holder[0]}" && [[ $answer == held ]] || { echo "the lock holder did not start" >&2; exit 1; }
}
release() {
  local answer
  echo "$1" >&"${holder[1]}"
  read -r answer <&"${holder[0]}"
}

# Waits until the script's output holds `text`; fails when the script ends first or after 60 s.
wait_for_output() {
  local text=$1 pid=$2 log=$3
  for _ in $(seq 600); do
    grep -qF -- "$text" "$log" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "install-deps.sh never said '$text'; it said:"$'\n'"$(cat "$log")"
  return 1
}

# 1. Both locks held at the start: the update waits for the lists, the install for dpkg, then all is green.
start_holder
log=$tmp/waits.log
bash "$tmp/tree/scripts/install-deps.sh" >"$log" 2>&1 &
script=$!
if wait_for_output "waiting up to 300 seconds" "$script" "$log"; then
  release "$root/lists/lock"
  wait_for_output "Waiting for cache lock" "$script" "$log" && release "$root/dpkg/lock-frontend"
fi
wait "$script"
rc=$?
kill "$holder_pid" 2>/dev/null
wait "$holder_pid" 2>/dev/null
holder_pid=""
((rc == 0)) || fail "install-deps.sh ended with $rc after the locks were freed:"$'\n'"$(cat "$log")"
grep -qF "xdotool is already the newest version" "$log" || fail "the install did not run:"$'\n'"$(cat "$log")"

# 2. Held for good: after the wait it fails with a sentence, not apt's error alone.
start_holder
log=$tmp/gives-up.log
VANTLE_APT_LOCK_WAIT=2 bash "$tmp/tree/scripts/install-deps.sh" >"$log" 2>&1
rc=$?
((rc != 0)) || fail "install-deps.sh ended green while the lock stayed held"
grep -qF "held the package lock for 2 seconds; run scripts/install-deps.sh again once it has finished" "$log" ||
  fail "no sentence on the held lock:"$'\n'"$(cat "$log")"
kill "$holder_pid" 2>/dev/null
wait "$holder_pid" 2>/dev/null
holder_pid=""

# 3. No lock held, but the package is unknown to apt: the install fails, and so does the script, without waiting.
: >"$root/dpkg/status"
log=$tmp/unknown-package.log
VANTLE_APT_LOCK_WAIT=60 bash "$tmp/tree/scripts/install-deps.sh" >"$log" 2>&1
rc=$?
((rc != 0)) || fail "install-deps.sh ended green when apt-get could not install:"$'\n'"$(cat "$log")"
grep -qF "Unable to locate package xdotool" "$log" || fail "apt's error is not shown:"$'\n'"$(cat "$log")"
grep -qF "waiting up to" "$log" && fail "install-deps.sh waited for a lock nobody held:"$'\n'"$(cat "$log")"
exit "$failed"
