#!/bin/sh
# Runs a command with a keyring of its own: a private session bus, an
# unlocked gnome-keyring (Secret Service) and HOME and the XDG folders in a
# temporary folder, so no one's own keyring is touched.
set -eu
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT INT TERM
mkdir -p "$dir/home" "$dir/config" "$dir/data" "$dir/cache" "$dir/runtime"
chmod 700 "$dir/runtime"
export TARNWICK_TEST_PRIVATE_HOME=1 HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
status=0
dbus-run-session -- sh -c 'printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "$@"' sh "$@" || status=$?
exit "$status"
