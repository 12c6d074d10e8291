#!/bin/sh
# Runs a test program on a session bus of its own, with a throwaway home, so
# it never sees the user's own keyring:
#
#   keyring-session.sh unlocked PROGRAM [ARGS...]  GNOME Keyring, unlocked
#   keyring-session.sh locked PROGRAM [ARGS...]    GNOME Keyring that cannot
#                                                  unlock (no prompt possible)
#   keyring-session.sh none PROGRAM [ARGS...]      no keyring on the bus
#
# The program sees CORVENA_TEST_KEYRING set to the mode.
set -eu
mode=$1
shift
case "$mode" in
  unlocked|locked|none) ;;
  *) echo "keyring-session.sh: unknown mode $mode" >&2; exit 2 ;;
esac
for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "keyring-session.sh: $tool is missing (scripts/setup-deps)" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/corvena-keyring.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache"
mkdir -m 700 "$tmp/run"
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
  XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run" CORVENA_TEST_KEYRING="$mode"
# No display: the keyring's own prompts fail at once instead of waiting.
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

status=0
dbus-run-session -- sh -c '
  mode=$1
  shift
  case "$mode" in
    unlocked)
      # A first unlock with a password creates the login keyring with it.
      eval "$(printf %s corvena-test | gnome-keyring-daemon --unlock --components=secrets)" ;;
    locked)
      eval "$(gnome-keyring-daemon --start --components=secrets)" ;;
  esac
  # The daemon takes its bus name a moment after it returns.
  if [ "$mode" != none ]; then
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q "boolean true"; do
      tries=$((tries + 1))
      if [ $tries -gt 100 ]; then echo "keyring-session.sh: the keyring did not start" >&2; exit 1; fi
      sleep 0.1
    done
  fi
  exec "$@"
' sh "$mode" "$@" || status=$?
exit $status
