#!/usr/bin/env bash
# Makes the Windows builds of Qt, libxml2, pugixml and GoogleTest ready in $TABULO_WIN_DEPS
# (default ~/.cache/tabulo/win64-deps) and prints that folder. A folder made before is used as it
# is; else the tarball of ../shared/windows is unpacked after its checksum is checked; else
# build-deps.sh builds them from Debian's source packages (an hour and a half on two cores).
# With --check it only says whether they are at hand (exit 0) or not (exit 1), building nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${TABULO_WIN_DEPS:-$HOME/.cache/tabulo/win64-deps}
shared=${TABULO_SHARED_WINDOWS:-$here/../../../shared/windows}
tarball=$shared/win64-deps.tar.xz
ready() { [ -f "$out/.complete" ]; }

if [ "${1:-}" = "--check" ]; then
  ready || [ -f "$tarball" ]
  exit $?
fi
if ! ready; then
  if [ -f "$tarball" ]; then
    echo "Unpacking $tarball into $out" >&2
    (cd "$shared" && sha256sum --quiet -c SHA256SUMS) >&2
    tmp=$(mktemp -d "$(dirname "$out")/.win64-deps.XXXXXX" 2>/dev/null || { mkdir -p "$(dirname "$out")"; mktemp -d "$(dirname "$out")/.win64-deps.XXXXXX"; })
    tar xf "$tarball" -C "$tmp"
    rm -rf "$out"
    mv "$tmp/win64-deps" "$out"
    rmdir "$tmp"
  else
    echo "Building the Windows dependencies from Debian's source packages into $out" >&2
    TABULO_WIN_DEPS=$out "$here/build-deps.sh" >&2
  fi
  touch "$out/.complete"
fi
echo "$out"
