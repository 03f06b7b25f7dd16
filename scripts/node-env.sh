# Sourced by the scripts (and by hand: `source scripts/node-env.sh`): puts the project-local Node.js that
# install-deps.sh brings when the system's is too old for the web tools first on PATH.
vantle_node_bin=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.tools/node/node_modules/.bin
if [[ -x $vantle_node_bin/node && :$PATH: != *":$vantle_node_bin:"* ]]; then
  export PATH="$vantle_node_bin:$PATH"
fi
unset vantle_node_bin
