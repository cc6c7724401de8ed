#!/usr/bin/env bash
# The Windows leg: builds the Windows programs and test programs (scripts/windows/build.sh), runs
# every test program under wine64 on a virtual X display, makes the example's JPK_KR and
# JPK_KR_PD files with tabulo-cli.exe and compares them with the Linux build's byte for byte
# (DataWytworzeniaJPK aside), then makes the ZIP and the installer (package.sh) and tries the
# installer (check-installer.sh). Tests that cannot run under Wine are named with the reason.
# The Linux build's tabulo-cli (build/) is built when missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
start=$SECONDS
scripts/windows/build.sh
deps=$(scripts/windows/deps.sh)
export TABULO_WIN_DEPS=$deps

# A Wine prefix of the build's own; a fresh one asks for Mono and Gecko unless told not to.
export WINEPREFIX=$root/build-win/wineprefix WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
export WINEPATH="Z:$deps/qt6/bin;Z:$deps/libxml2/bin;Z:$deps/pugixml/bin;Z:$deps/runtime"
logs=$root/build-win/test-logs
rm -rf "$logs"
mkdir -p "$logs"
passed=0
failed=0
fail_names=()
# One check's outcome: counted, and said on a line of its own.
passed_check() {
  passed=$((passed + 1))
  echo "PASS: $1"
}
failed_check() { # the check's name in the summary, then the line to print
  failed=$((failed + 1))
  fail_names+=("$1")
  echo "FAIL: $2"
}

echo "== Windows test programs under Wine"
echo "Not built for Windows: the fuzz targets (libFuzzer, clang's sanitizers: Linux only) and the"
echo "benchmarks (Google Benchmark; their memory figures read /proc). Test files that are POSIX only:"
for f in $(git ls-files 'tests/*_posix.cpp'); do
  echo "  $f: $(head -n 2 "$f" | sed -n 's|^// *||p' | tr '\n' ' ')"
  sed -n 's/^TEST[_FP]*(\([^,]*\), *\([^)]*\)).*/    \1.\2/p' "$f"
done

# One virtual display for all: a Qt program under Wine without one hangs at its end.
export TEST_LOGS=$logs
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  for t in test_core test_import test_jpk test_schema test_checks test_cli test_ui; do
    start=$SECONDS
    rc=0
    timeout 900 /usr/lib/wine/wine64 build-win/bin/$t.exe > "$TEST_LOGS/$t.log" 2>&1 || rc=$?
    echo "$rc $((SECONDS - start))" > "$TEST_LOGS/$t.rc"
  done'
for t in test_core test_import test_jpk test_schema test_checks test_cli test_ui; do
  read -r rc seconds < "$logs/$t.rc"
  if [ "$rc" -eq 0 ]; then
    passed_check "$t.exe (${seconds} s)"
  else
    failed_check "$t.exe" "$t.exe (exit $rc, ${seconds} s); its output:"
    grep -E -A8 '^\[  FAILED  \]|^FAIL!|Failure$' "$logs/$t.log" | head -n 80 | sed 's/^/  | /'
  fi
  # Every skip with its reason: GoogleTest gives the reason on the line before the name.
  awk '{sub(/\r$/, "")}
       /: Skipped$/ {getline why; sub(/\r$/, "", why); reason = why; next}
       /^\[  SKIPPED \] [A-Za-z]/ && reason != "" {sub(/ \([0-9]+ ms\)$/, ""); print "  skipped:", $4, "-", reason; reason = ""}
       /^SKIP   :/ {sub(/^SKIP   : /, ""); print "  skipped:", $0}' "$logs/$t.log"
done

echo "== The main job with tabulo-cli.exe"
main=$root/build-win/main
# The Windows files go to a folder with blanks and Polish letters, named with a drive letter.
win="$main/Księgi klienta/Rok 2016"
rm -rf "$main"
mkdir -p "$main/linux" "$win"
# Wine reads the command line in the Linux locale's encoding.
export LC_ALL=C.UTF-8
if [ ! -x build/bin/tabulo-cli ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build build -j "$(nproc)" --target tabulo-cli
fi
cli_win() { xvfb-run -a /usr/lib/wine/wine64 build-win/bin/tabulo-cli.exe "$@"; }
jobs=(
  "JPK_KR_2016.xml examples/JPK_KR1_Ustawienia.ini examples/ksiegi_2016.txt ../shared/schemas"
  "JPK_KR_PD_2025.xml examples/JPK_KR_PD_Ustawienia.ini examples/ksiegi_2025.txt ../shared/schemas/jpk_kr_pd"
)
for job in "${jobs[@]}"; do
  read -r name settings books schemas <<< "$job"
  ok=1
  build/bin/tabulo-cli generate --settings "$settings" "$books" -o "$main/linux/$name" --yes > /dev/null 2>&1 || ok=0
  cli_win generate --settings "$settings" "$books" -o "Z:$win/$name" --yes > "$main/$name.log" 2>&1 || ok=0
  cli_win validate "Z:$win/$name" --offline >> "$main/$name.log" 2>&1 || ok=0
  # The clock's element aside, the two files are the same bytes.
  strip_clock() { sed 's|<\([a-z0-9]*:\)\{0,1\}DataWytworzeniaJPK>[^<]*<|<\1DataWytworzeniaJPK><|' "$1"; }
  if [ $ok -eq 1 ] && cmp -s <(strip_clock "$main/linux/$name") <(strip_clock "$win/$name"); then
    # And the official schema set's own check, outside the program.
    if [ -x "$schemas/validate.sh" ] && ! "$schemas/validate.sh" "$win/$name" >> "$main/$name.log" 2>&1; then
      ok=0
    fi
  else
    ok=0
  fi
  if [ $ok -eq 1 ]; then
    passed_check "$name from tabulo-cli.exe, validated offline, equal to the Linux build's ($(stat -c %s "$win/$name") bytes)"
  else
    failed_check "$name" "$name from tabulo-cli.exe; its output and the difference:"
    sed 's/^/  | /' "$main/$name.log" | head -n 30
    diff <(strip_clock "$main/linux/$name") <(strip_clock "$win/$name") 2>&1 | head -n 20 | sed 's/^/  | /' || true
  fi
done

echo "== Standard output"
# Redirected, tabulo-cli.exe writes the Linux build's bytes (no CR added); tabulo.exe prints its
# version where it was started from.
version=$(sed -n 's/^project(tabulo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
shown=$(xvfb-run -a /usr/lib/wine/wine64 build-win/bin/tabulo.exe --version | tr -d '\r')
if cmp -s <(cli_win --help 2>/dev/null) <(build/bin/tabulo-cli --help) && [ "$shown" = "Tabulo JPK_KR $version" ]; then
  passed_check "tabulo-cli.exe --help gives the Linux build's bytes; tabulo.exe --version prints its version"
else
  failed_check "standard output" "the standard output differs from the Linux build's"
fi

echo "== The ZIP and the installer"
if scripts/windows/package.sh > "$logs/package.log" 2>&1 && scripts/windows/check-installer.sh; then
  passed_check "package and installer ($(ls -l build-win/tabulo-*-win64.zip build-win/tabulo-*-setup.exe | awk '{printf "%s %s bytes; ", $9, $5}'))"
else
  failed_check "package/installer" "package or installer; package.sh said:"
  tail -n 30 "$logs/package.log" | sed 's/^/  | /'
fi

echo "Windows leg: $((SECONDS - start)) s"
((failed == 0)) || echo "Failed: ${fail_names[*]}"
echo "windows: $passed passed, $failed failed"
((failed == 0))
