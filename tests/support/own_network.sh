#!/bin/sh
# Runs a test program in a network namespace of its own that holds nothing
# but loopback (up), where this user may make one (root); otherwise as it is.
# The end-to-end tests listen on fixed loopback ports, and one of them puts a
# listener on an address off loopback, which must stay out of the machine's
# own network.
if unshare --net --fork true 2>/dev/null; then
  exec unshare --net --fork -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
