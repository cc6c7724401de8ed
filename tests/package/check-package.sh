#!/usr/bin/env bash
# Makes the Debian package from the programs already built in BUILD (cpack; nothing is compiled)
# and tries it without installing it: extracted with dpkg-deb -x into a temporary folder, the
# batch program writes the example's JPK_KR file and checks it with no schema file anywhere, an
# empty HOME and no network; the desktop program, started under Xvfb with that HOME, takes the
# administrator's defaults and keeps its settings under HOME, not beside itself.
# Usage: check-package.sh BUILD VERSION. Exit code 77 (skipped) when a tool it needs is missing.
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:?build folder}")
version=${2:?version}

fail() {
  echo "FAIL: check-package: $*"
  exit 1
}

missing=()
for tool in cpack dpkg-deb dpkg-shlibdeps file xvfb-run xdotool python3; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "SKIP: check-package: ${missing[*]} missing (scripts/install-deps.sh installs them)"
  exit 77
fi
for program in tabulo tabulo-cli; do
  [ -x "$build/bin/$program" ] || fail "no $build/bin/$program (build the tabulo and tabulo-cli targets first)"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The package, out of what the build folder holds.
(cd "$build" && cpack --config CPackConfig.cmake -G DEB -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack failed"; }
deb=$tmp/pkg/tabulo_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$tmp/pkg")"

# Qt and the platform plugin no library check sees.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 qt6-qpa-plugins libxml2 libpugixml1v5; do
  [[ ", $depends," =~ ,\ $package[\ ,] ]] || fail "Depends lacks $package: $depends"
done

root=$tmp/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/tabulo usr/bin/tabulo-cli usr/share/applications/tabulo.desktop usr/share/doc/tabulo/README.md \
  usr/share/icons/hicolor/{16x16,32x32,48x48,256x256}/apps/tabulo.png; do
  [ -f "$root/$f" ] || fail "the package lacks /$f"
done
for program in tabulo tabulo-cli; do
  file -L "$root/usr/bin/$program" | grep -q ', stripped' || fail "/usr/bin/$program is not stripped"
done
find "$root" | sort >"$tmp/before.txt"

# The batch program from the extracted package: an empty HOME, no schema folder, no network.
home=$tmp/home
mkdir -p "$home" "$tmp/work"
offline=()
if unshare -rn true 2>/dev/null; then
  offline=(unshare -rn)
else
  echo "note: check-package: no network namespace here; the batch program runs with the network"
fi
cli() {
  (cd "$tmp/work" && "${offline[@]}" env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 \
    "$root/usr/bin/tabulo-cli" "$@")
}
cli generate --settings "$source/examples/JPK_KR1_Ustawienia.ini" "$source/examples/ksiegi_2016.txt" \
  -o JPK_KR_2016.xml --yes >"$tmp/generate.txt" 2>&1 || { cat "$tmp/generate.txt"; fail "generate failed"; }
status=0
cli validate JPK_KR_2016.xml >"$tmp/validate.txt" 2>&1 || status=$?
verdict='Budowa pliku JPK_KR_2016.xml zgodna ze schemą XSD'
schema='Sprawdzono ze schematem: http://www.mf.gov.pl/documents/764034/5134536/Schemat_JPK_KR%281%29_v1-0.xsd'
schema+=' (przestrzeń nazw: http://jpk.mf.gov.pl/wzor/2016/03/09/03091/; schemat wbudowany w program)'
if [ "$status" -ne 0 ] || ! grep -qFx "$verdict" "$tmp/validate.txt" || ! grep -qFx "$schema" "$tmp/validate.txt"; then
  sed 's/^/  | /' "$tmp/validate.txt"
  fail "validate (exit code $status) did not give the valid verdict from the built-in schema"
fi
cat "$tmp/validate.txt"

# The desktop program: the administrator's defaults copied at the first start, the settings
# written at close under HOME.
mkdir -p "$tmp/etc/tabulo"
printf '[Form_ImportJPK_KR1]\r\ned_PelnaNazwa_Text=Biuro z ustawien domyslnych\r\n' \
  >"$tmp/etc/tabulo/JPK_KR1_Ustawienia.ini"
settings=$home/.config/tabulo/JPK_KR1_Ustawienia.ini
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" XDG_CONFIG_DIRS="$tmp/etc" \
  "$source/scripts/check-desktop.sh" "$root/usr/bin/tabulo" "$build/screenshots/package" "$settings"
grep -q 'ed_PelnaNazwa_Text=Biuro z ustawien domyslnych' "$settings" ||
  fail "the administrator's defaults did not reach $settings"

# Nothing was written into the extracted package.
find "$root" | sort >"$tmp/after.txt"
diff "$tmp/before.txt" "$tmp/after.txt" >&2 || fail "files appeared beside the programs"
echo "PASS: check-package: $(basename "$deb") ($(stat -c %s "$deb") bytes), Depends: $depends"
