#!/usr/bin/env bash
# Checks the Windows installer under Wine, in a fresh Wine prefix removed at the end: a silent
# per-user install, the installed program's window (a picture of it goes to
# build/screenshots/windows_main.png, or into the folder given as $2), its close with exit code 0
# and its settings in %APPDATA%\Tabulo, then a silent uninstall that leaves those settings.
# $1: the installer (default build-win/tabulo-<version>-setup.exe from scripts/windows/package.sh).
# Needs wine64, xvfb-run, xdotool and python3.
set -euo pipefail
from=$PWD
cd "$(dirname "$0")/../.."
root=$PWD
source "$root/scripts/window-check.sh"
title='Tabulo JPK_KR(1).XML'
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TabuloJPK_KR'
wait_wine=180  # seconds for a Wine command, the prefix's first start included
wait_window=90 # seconds for the window to appear
stay_up=3      # seconds the program must survive after that
wait_exit=30   # seconds for it to end once closed

pass() { echo "PASS: check-installer: $*"; }
fail() {
  echo "FAIL: check-installer: $*"
  exit 1
}

if [ "${1:-}" != "--on-display" ]; then
  version=$(sed -n 's/^project(tabulo VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
  setup=$(cd "$from" && realpath -m "${1:-$root/build-win/tabulo-$version-setup.exe}")
  shots=$(cd "$from" && realpath -m "${2:-$root/build/screenshots}")
  [ -f "$setup" ] || fail "no installer at $setup (scripts/windows/package.sh makes it)"
  for tool in xvfb-run xdotool python3 wineserver; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
  done
  work=$(mktemp -d /tmp/tabulo-check-installer.XXXXXX)
  export WINEPREFIX=$work/prefix WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/fb"
  export CHECK_WORK=$work CHECK_SETUP=$setup CHECK_SHOTS=$shots
  start=$SECONDS
  status=0
  xvfb-run -a -s "-screen 0 1280x1024x24 -fbdir $work/fb" "$0" --on-display || status=$?
  # Wine leaves its server's folder, named after the prefix's device and inode, in /tmp/wine-*/.
  if [ -d "$WINEPREFIX" ]; then
    server=$(printf 'server-%s-%x' "$(stat -c %D "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
    for d in /tmp/wine-*/"$server"; do
      rm -rf "$d"
      rmdir "${d%/*}" 2>/dev/null || true
    done
  fi
  echo "check-installer took $((SECONDS - start)) s"
  exit "$status"
fi

# From here on we run on the virtual display.
work=$CHECK_WORK
cd "$work"
# Wine's processes end before the display does.
trap 'timeout 20 wineserver -k 2>/dev/null || true' EXIT
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine
unixpath() { timeout "$wait_wine" "$wine" winepath -u "$1" | tr -d '\r'; }
windows_variable() { timeout "$wait_wine" "$wine" cmd /c echo "%$1%" 2>>wine.txt | tr -d '\r'; }

appdata_win=$(windows_variable APPDATA) || fail "Wine did not start in a new prefix"
appdata=$(unixpath "$appdata_win")
localappdata=$(unixpath "$(windows_variable LOCALAPPDATA)")
[[ -d $appdata && -d $localappdata ]] || fail "no user folders in the new prefix ($appdata, $localappdata)"
pass "new Wine prefix, %APPDATA% is $appdata_win"

status=0
timeout "$wait_wine" "$wine" "$CHECK_SETUP" /S >install.txt 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "silent install ended with exit code $status: $(cat install.txt)"
program_dir=$localappdata/Programs/Tabulo
for f in tabulo.exe tabulo-cli.exe Uninstall.exe platforms/qwindows.dll translations/qtbase_pl.qm; do
  [ -f "$program_dir/$f" ] || fail "no $f in $program_dir after the install"
done
grep -qxE $'installed\r?' "$program_dir/installed.txt" || fail "no marker line \"installed\" in $program_dir/installed.txt"
shortcut="$appdata/Microsoft/Windows/Start Menu/Programs/Tabulo JPK_KR.lnk"
[ -f "$shortcut" ] || fail "no Start menu shortcut at $shortcut"
grep -aq 'Programs\\Tabulo\\tabulo\.exe' "$shortcut" || fail "the Start menu shortcut does not lead to tabulo.exe"
pass "silent per-user install into %LOCALAPPDATA%\\Programs\\Tabulo: programs, installed.txt, Uninstall.exe, shortcut"

entry=$(timeout "$wait_wine" "$wine" reg query "$key" 2>&1 | tr -d '\r') || fail "no registry key $key"
for value in 'DisplayName.*Tabulo JPK_KR$' 'UninstallString.*"C:\\.*\\Programs\\Tabulo\\Uninstall\.exe"$' \
  'QuietUninstallString.*Uninstall\.exe" /S$' 'InstallLocation.*\\Programs\\Tabulo$' 'EstimatedSize.*REG_DWORD'; do
  grep -q "$value" <<<"$entry" || fail "the registry entry lacks $value: $entry"
done
pass "\"Aplikacje i funkcje\" entry $key"

# The program as the Start menu starts it; Wine's file trace shows whether Qt's Polish texts load.
unset QT_QPA_PLATFORM # the tests' offscreen setting must not hide the window
WINEDEBUG=+file "$wine" "$program_dir/tabulo.exe" >output.txt 2>trace.txt &
pid=$!
stop() {
  kill "$pid" 2>/dev/null || true
  sed 's/^/  | /' output.txt
  fail "$*"
}
find_window
pass "window \"$title\" shown, program running after ${stay_up}s"

# Xvfb keeps its screen as an XWD file; it becomes a PNG here. Under Wine 8 Qt's native font
# engines leave the text of line edits undrawn (-platform windows:fontengine=freetype shows it).
mkdir -p "$CHECK_SHOTS"
python3 "$root/scripts/xvfb-screenshot.py" "$work/fb/Xvfb_screen0" "$CHECK_SHOTS/windows_main.png" || stop "no screenshot taken"
pass "screenshot $CHECK_SHOTS/windows_main.png"

close_window
pass "window closed, program ended with exit code 0"

# The trace doubles each backslash of a path.
grep -aqE 'CreateFileW L".*\\\\translations\\\\qtbase_pl\.qm" GENERIC_READ' trace.txt ||
  fail "the program did not open translations\\qtbase_pl.qm (Qt's Polish texts)"
pass "Qt's Polish translation read from translations\\qtbase_pl.qm"

settings=$appdata/Tabulo/JPK_KR1_Ustawienia.ini
[ -f "$settings" ] || fail "no settings file at %APPDATA%\\Tabulo\\JPK_KR1_Ustawienia.ini ($(find "$program_dir" "$appdata" -name 'JPK_KR1_Ustawienia.ini' | head -n 3))"
[ ! -e "$program_dir/JPK_KR1_Ustawienia.ini" ] || fail "settings written beside the installed program"
pass "settings written to %APPDATA%\\Tabulo, none beside the program"

# The uninstaller copies itself to %TEMP% and returns at once; wineserver -w waits for the copy.
status=0
timeout "$wait_wine" "$wine" "$program_dir/Uninstall.exe" /S >uninstall.txt 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "silent uninstall ended with exit code $status: $(cat uninstall.txt)"
timeout "$wait_wine" wineserver -w || fail "Wine still busy ${wait_wine}s after the uninstall"
[ ! -e "$program_dir" ] || fail "the program folder is left after the uninstall: $(find "$program_dir" | head -n 5)"
[ ! -e "$shortcut" ] || fail "the Start menu shortcut is left after the uninstall"
! timeout "$wait_wine" "$wine" reg query "$key" >/dev/null 2>&1 || fail "the registry key $key is left after the uninstall"
[ -f "$settings" ] || fail "the uninstall removed the user's settings $settings"
pass "silent uninstall removed the program folder, shortcut and registry entry, kept the settings"
