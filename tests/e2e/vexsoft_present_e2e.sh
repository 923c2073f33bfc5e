#!/usr/bin/env bash
# End to end: libvexsoft.so presents into a real X window (Xvfb with openbox) and the X server
# shows the frame it was given. Runs the desktop case of the vexsoft test program.
#   vexsoft_present_e2e.sh <vexsoft_test>
set -uo pipefail
TEST=$(readlink -f "$1")
source "$(dirname "$0")/desktop.sh"
# The desktop's libraries that SDL unloads when the test ends the desktop leave blocks the
# leak checker can no longer name; leaks are checked by the headless run of the same test.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
VEXSOFT_DESKTOP=1 "$TEST" --gtest_filter='*PresentedFrameIsWhatTheXServerShows*'
