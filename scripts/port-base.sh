# Sourced by run.sh and test.sh. VANTLE_PORT_BASE=N moves the loopback ports of the local stand-ins
# (service N, staging N+1) and of the browser suite's web server (N+2), so a taken 8787 or two checkouts
# side by side do not collide. Sets `port_base` (8787 without it) and `port_configure`, the CMake values
# that build the program against the stand-ins on those ports (none without it: the preset's stand).
port_base=${VANTLE_PORT_BASE:-8787}
if ! [[ $port_base =~ ^[0-9]+$ ]] || ((port_base < 1 || port_base > 65533)); then
  echo "VANTLE_PORT_BASE must be a port number from 1 to 65533 (it uses that port and the two after it): $port_base" >&2
  exit 1
fi
port_configure=()
if [[ -n ${VANTLE_PORT_BASE:-} ]]; then
  port_configure=(-DVANTLE_SERVICE_URL="http://127.0.0.1:$port_base"
    -DVANTLE_STAGING_SERVICE_URL="http://127.0.0.1:$((port_base + 1))"
    -DVANTLE_UPDATE_ENDPOINT="http://127.0.0.1:$port_base/desktop/latest.json")
fi
