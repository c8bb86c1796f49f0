#!/bin/sh
# Runs a command in a network namespace of its own whose loopback interface also
# holds ADDRESS, an address of this computer that is not a loopback one:
#   run_in_netns.sh ADDRESS COMMAND [ARGS...]
# Exits 77 (skipped) where no namespace can be made (not root).
set -eu
address=$1
shift
if ! unshare -n true 2>/dev/null; then
  echo "run_in_netns: no network namespace can be made here" >&2
  exit 77
fi
# shellcheck disable=SC2016  # expanded by the shell inside the namespace
exec unshare -n sh -c 'ip link set lo up && ip addr add "$0/32" dev lo && exec "$@"' "$address" "$@"
