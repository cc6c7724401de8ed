# What the desktop checks share, sourced by them: the program's window found by its exact title,
# and the program closed as a window manager closes it. The caller sets pid, title, wait_window,
# stay_up and wait_exit, and a stop function that says why and ends the check.

# Sets window to the program's visible window named $title, then lets it run for stay_up seconds.
find_window() {
  local pattern
  pattern="^$(printf '%s' "$title" | sed 's/[][().*+?^$|\\]/\\&/g')\$"
  window=$(timeout "$wait_window" xdotool search --sync --onlyvisible --name "$pattern" | head -n 1) ||
    stop "no window named \"$title\" within ${wait_window}s"
  [ -n "$window" ] || stop "no window named \"$title\""
  sleep "$stay_up"
  kill -0 "$pid" 2>/dev/null || stop "the program ended by itself"
}

# WM_DELETE_WINDOW through WM_PROTOCOLS (Xvfb has no window manager), then the program must end
# within wait_exit seconds with exit code 0.
close_window() {
  local i status=0
  python3 "$(dirname "${BASH_SOURCE[0]}")/x11-close-window.py" "$window" || stop "cannot send the close request"
  for ((i = 0; i < wait_exit * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && stop "the program is still running ${wait_exit}s after its window was closed"
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || stop "the program ended with exit code $status"
}
