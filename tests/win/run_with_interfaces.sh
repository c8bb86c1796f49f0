#!/bin/sh
# Runs a command in a network namespace of its own that holds loopback and a veth
# pair with IPv4, global, unique local and link-local IPv6 addresses, and hands it
# the addresses Linux lists there, "address/prefix" separated by blanks, in
# FLOWTAB_TEST_INTERFACE_ADDRESSES:
#   run_with_interfaces.sh COMMAND [ARGS...]
# Exits 77 (skipped) where no namespace can be made (not root).
set -eu
if ! unshare -n true 2>/dev/null; then
  echo "run_with_interfaces: no network namespace can be made here" >&2
  exit 77
fi
# shellcheck disable=SC2016  # expanded by the shell inside the namespace
exec unshare -n sh -c '
  set -eu
  # No duplicate address detection: every address is usable, not tentative, at once.
  sysctl -qw net.ipv6.conf.default.accept_dad=0 net.ipv6.conf.all.accept_dad=0
  ip link set lo up
  ip link add ftv0 type veth peer name ftv1
  ip addr add 10.231.5.1/24 dev ftv0
  ip addr add 2001:db8:5::1/64 dev ftv0
  ip addr add fd00:5::1/64 dev ftv0
  ip addr add 10.231.5.2/24 dev ftv1
  ip link set ftv0 up
  ip link set ftv1 up
  # The link-local addresses come with the links; wait until both are there.
  tries=0
  while [ "$(ip -o -6 addr show scope link | wc -l)" -lt 2 ] && [ "$tries" -lt 300 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  FLOWTAB_TEST_INTERFACE_ADDRESSES=$(ip -o addr show | awk "{print \$4}" | tr "\n" " ")
  export FLOWTAB_TEST_INTERFACE_ADDRESSES
  exec "$@"' sh "$@"
