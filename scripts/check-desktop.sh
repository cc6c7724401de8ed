#!/usr/bin/env bash
# Starts the desktop program on a virtual X display and checks that its window appears, that the
# program keeps running, and that closing the window ends it with exit code 0 after writing its
# settings file. Builds nothing: expects build/bin/tabulo (or the program given as $1). A picture
# of the screen goes to build/screenshots/desktop.png (or the folder given as $2).
# With a settings path as $3 the program is an installed one: it runs where it lies, and its
# settings file is expected at that path and not beside it.
# Needs xvfb-run, xdotool and python3 (which sends the window manager's close request: Xvfb has
# no window manager, and xdotool can only destroy a window, which is not how a user closes it).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
source "$repo/scripts/window-check.sh"
title='Tabulo JPK_KR(1).XML'
wait_window=20 # seconds for the window to appear
stay_up=3      # seconds the program must survive after that
wait_exit=10   # seconds for it to end once closed

fail() {
  echo "FAIL: check-desktop: $*"
  exit 1
}

if [ "${1:-}" != "--on-display" ]; then
  program=$(realpath -m "${1:-build/bin/tabulo}")
  shots=$(realpath -m "${2:-build/screenshots}")
  settings=${3:+$(realpath -m "$3")}
  [ -x "$program" ] || fail "no program at $program (build the tabulo target first)"
  for tool in xvfb-run xdotool python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  if [ -z "$settings" ]; then
    # A copy, because the program keeps its settings file beside itself.
    cp "$program" "$work/tabulo"
    program=$work/tabulo
    settings=$work/JPK_KR1_Ustawienia.ini
    beside=""
  else
    beside=$(dirname "$program")/JPK_KR1_Ustawienia.ini
  fi
  mkdir "$work/fb"
  export CHECK_WORK=$work CHECK_SHOTS=$shots CHECK_PROGRAM=$program CHECK_SETTINGS=$settings CHECK_BESIDE=$beside
  xvfb-run -a -s "-screen 0 1280x1024x24 -fbdir $work/fb" "$0" --on-display
  exit $?
fi

# From here on we run on the virtual display.
work=$CHECK_WORK
unset QT_QPA_PLATFORM # the tests' offscreen setting must not hide the window from X
cd "$work"
"$CHECK_PROGRAM" >"$work/output.txt" 2>&1 &
pid=$!
stop() {
  kill "$pid" 2>/dev/null || true
  sed 's/^/  | /' "$work/output.txt"
  fail "$*"
}

find_window

# Xvfb keeps its screen as an XWD file; it becomes a PNG here.
mkdir -p "$CHECK_SHOTS"
python3 "$repo/scripts/xvfb-screenshot.py" "$work/fb/Xvfb_screen0" "$CHECK_SHOTS/desktop.png" || echo "note: no screenshot taken"

close_window
[ -f "$CHECK_SETTINGS" ] || stop "no settings file written at close ($CHECK_SETTINGS)"
[ -z "$CHECK_BESIDE" ] || [ ! -e "$CHECK_BESIDE" ] || stop "settings written beside the program ($CHECK_BESIDE)"
echo "PASS: check-desktop: \"$title\" shown, running after ${stay_up}s, closed with exit code 0"
