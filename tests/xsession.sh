#!/usr/bin/env bash
# Helpers for the tests that start the built program on a real X server. Source this file.

# in_x SCRIPT ARGS...: runs the bash script under a fresh Xvfb screen of 1280x800, with these
# helpers defined inside it. The server does not reset when its last client leaves (-noreset):
# a program started again right after the one before would otherwise, on a busy machine, find
# it in the middle of its reset and fail to connect. A run that fails is tried once more on a
# new server: on a busy machine a new X server now and then refuses its first client.
in_x() {
  local script=$1; shift
  xvfb-run -a -s "-screen 0 1280x800x24 -noreset" bash -c "source '${BASH_SOURCE[0]}'; $script" _ "$@" && return 0
  echo "in_x: the run failed; trying once more on a new X server" >&2
  xvfb-run -a -s "-screen 0 1280x800x24 -noreset" bash -c "source '${BASH_SOURCE[0]}'; $script" _ "$@"
}

# wait_caption PATTERN: waits up to twenty seconds for a window whose caption matches the
# pattern; prints the caption (empty when none came).
wait_caption() {
  local name=""
  for _ in $(seq 100); do
    name=$(xdotool search --name "$1" getwindowname 2>/dev/null | head -n 1) && [ -n "$name" ] && break
    sleep 0.2
  done
  echo "$name"
}

# stable_shot FILE: a screenshot of the whole screen once three taken half a second apart
# agree (the program has finished drawing), within twelve tries. Two alone could both be of
# the screen before a key just sent, on a machine busy enough to leave it unread for half a
# second.
stable_shot() {
  local previous="$1.previous" agreed=0
  xwd -root -silent > "$previous"
  for _ in $(seq 12); do
    sleep 0.5
    xwd -root -silent > "$1"
    if cmp -s "$1" "$previous"; then
      agreed=$((agreed + 1))
      [ $agreed -ge 2 ] && break
    else
      agreed=0
    fi
    mv "$1" "$previous"
  done
  rm -f "$previous"
}

# caption_of PATTERN PROGRAM ARGS...: runs the program until a window whose caption matches
# the pattern appears; prints the caption.
caption_of() {
  local pattern=$1; shift
  in_x 'QT_QPA_PLATFORM=xcb "${@:2}" & pid=$!
        name=$(wait_caption "$1")
        kill $pid; wait $pid 2>/dev/null || true
        [ -n "$name" ] && echo "$name"' "$pattern" "$@"
}
