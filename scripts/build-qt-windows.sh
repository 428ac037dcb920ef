#!/usr/bin/env bash
# Builds Qt 6.4.2 for 64-bit Windows (static: qtbase with Widgets and Test, and Qt Charts) with
# Debian's mingw-w64 compilers, from sources, once per machine. The result goes to
#   ${XDG_CACHE_HOME:-$HOME/.cache}/kvttools/qt-6.4.2-mingw64-static-<hash of the choices>
# and a complete folder there is used as it is: only the first run pays (about 30 CPU-minutes).
# The build happens in a temporary folder beside it, moved into place only when complete, so an
# interrupted build never leaves a half Qt that a later run trusts.
#
#   scripts/build-qt-windows.sh            builds when needed, then prints the folder
#   scripts/build-qt-windows.sh --prefix   prints the folder without building (exit 1 if not built)
#
# qtbase comes from Debian's source package (the deb-src entry for the archive is added when
# missing). Qt Charts comes from Debian's source package when that can be fetched, otherwise from
# the tarball named by KVTT_QTCHARTS_SOURCE, whose sha256 must be the one below.
# KVTT_NICE=1 runs the compilers at idle priority.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

qt_version=6.4.2
qtbase_debian_version=6.4.2+dfsg-10
charts_tarball=qtcharts-everywhere-src-$qt_version.tar.xz
charts_sha256=2a00b3df1924c9ec8ad0e795c673272dd29b8726e0ac1e8466895319f62983da
toolchain=$root/cmake/qt-windows-toolchain.cmake

# What the build is made of: any change here gives another folder.
qtbase_options=(
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF -DQT_BUILD_MANUAL_TESTS=OFF
  -DFEATURE_pkg_config=OFF -DFEATURE_androiddeployqt=OFF -DFEATURE_tabletevent=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_glib=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_jpeg=OFF
)
charts_options=(-DCMAKE_BUILD_TYPE=Release -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF)

hash=$( { echo "$qtbase_debian_version $charts_sha256"; printf '%s\n' "${qtbase_options[@]}" "${charts_options[@]}";
          cat "$toolchain"; } | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/kvttools
name=qt-$qt_version-mingw64-static-$hash
prefix=$cache/$name

if [ "${1:-}" = "--prefix" ]; then
  echo "$prefix"
  [ -f "$prefix/.complete" ]
  exit
fi
if [ -f "$prefix/.complete" ]; then
  echo "build-qt-windows: Qt $qt_version for Windows is ready in $prefix" >&2
  echo "$prefix"
  exit 0
fi

for tool in x86_64-w64-mingw32-g++-posix cmake ninja; do
  command -v "$tool" >/dev/null || { echo "build-qt-windows: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
if [ "$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null)" != "$qtbase_debian_version" ]; then
  echo "build-qt-windows: the Windows Qt is built with the Linux Qt's tools, which must be qt6-base-dev-tools $qtbase_debian_version" >&2
  exit 1
fi

mkdir -p "$cache"
exec 9>"$cache/$name.lock"
if ! flock -n 9; then
  echo "build-qt-windows: another build of this Qt is running; waiting for it" >&2
  flock 9
  if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi
fi

nice_cmd=()
if [ "${KVTT_NICE:-0}" = 1 ]; then
  nice_cmd=(nice -n 19)
  command -v ionice >/dev/null && nice_cmd=(ionice -c 3 "${nice_cmd[@]}")
fi
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

TIMEFORMAT="  took %0R s (CPU %0U s user, %0S s system)"
step() { echo "build-qt-windows: $1" >&2; }

work=$(mktemp -d "$cache/.$name.building.XXXXXX")
stage=$work/qt
trap 'rm -rf "$work"' EXIT
cd "$work"

# --- sources --------------------------------------------------------------------------------
have_deb_src() { apt-get source --print-uris "qt6-base=$qtbase_debian_version" >/dev/null 2>&1; }
if ! have_deb_src; then
  step "adding the deb-src entries for the archive the binary packages come from"
  list=/etc/apt/sources.list.d/kvttools-deb-src.sources
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Every stanza of type deb from a Debian archive, again as deb-src.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /Types:/ && !/deb-src/ && /URIs:[^\n]*debian/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
  done > "$work/deb-src.sources"
  if [ -f /etc/apt/sources.list ] && grep -qE '^deb\s' /etc/apt/sources.list; then
    grep -E '^deb\s' /etc/apt/sources.list | sed -E 's/^deb(\s)/deb-src\1/' > "$work/deb-src.list"
    "${sudo[@]}" cp "$work/deb-src.list" /etc/apt/sources.list.d/kvttools-deb-src.list
  fi
  if [ -s "$work/deb-src.sources" ]; then
    "${sudo[@]}" cp "$work/deb-src.sources" "$list"
  fi
  "${sudo[@]}" apt-get update -qq
  have_deb_src || { echo "build-qt-windows: apt-get finds no source of qt6-base $qtbase_debian_version" >&2; exit 1; }
fi

step "fetching qtbase $qtbase_debian_version (Debian's source package)"
time apt-get source -qq "qt6-base=$qtbase_debian_version" >/dev/null
qtbase_src=$(find . -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)

step "fetching Qt Charts $qt_version"
charts_src=
if apt-get source -qq qt6-charts >/dev/null 2>&1 \
   && charts_src=$(find . -maxdepth 1 -type d -name "qt6-charts-$qt_version*" | head -n 1) && [ -n "$charts_src" ]; then
  echo "  from Debian's source package" >&2
else
  tarball=${KVTT_QTCHARTS_SOURCE:-}
  if [ -z "$tarball" ] || [ ! -f "$tarball" ]; then
    echo "build-qt-windows: Debian's Qt Charts source could not be fetched; set KVTT_QTCHARTS_SOURCE to $charts_tarball" >&2
    exit 1
  fi
  if [ "$(sha256sum < "$tarball" | cut -d' ' -f1)" != "$charts_sha256" ]; then
    echo "build-qt-windows: $tarball is not the Qt Charts $qt_version source (its sha256 differs from $charts_sha256)" >&2
    exit 1
  fi
  tar -xf "$tarball"
  charts_src=$work/qtcharts-everywhere-src-$qt_version
  echo "  from $tarball (sha256 checked)" >&2
fi

# --- qtbase ---------------------------------------------------------------------------------
mkdir -p "$stage"
cp "$toolchain" "$stage/kvtt-mingw-toolchain.cmake"
step "configuring qtbase"
time "${nice_cmd[@]}" cmake -S "$qtbase_src" -B build-qtbase -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$stage/kvtt-mingw-toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$stage" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  "${qtbase_options[@]}" > configure-qtbase.log 2>&1 || { tail -n 40 configure-qtbase.log >&2; exit 1; }
step "building qtbase (the long step)"
time "${nice_cmd[@]}" cmake --build build-qtbase --parallel "$(nproc)" > build-qtbase.log 2>&1 \
  || { tail -n 40 build-qtbase.log >&2; exit 1; }
cmake --install build-qtbase > /dev/null
rm -rf build-qtbase "$qtbase_src"

# --- Qt Charts ------------------------------------------------------------------------------
step "configuring and building Qt Charts"
time { "${nice_cmd[@]}" "$stage/bin/qt-cmake" -S "$charts_src" -B build-charts -G Ninja -Wno-dev "${charts_options[@]}" \
         > configure-charts.log 2>&1 || { tail -n 40 configure-charts.log >&2; exit 1; }
       "${nice_cmd[@]}" cmake --build build-charts --parallel "$(nproc)" > build-charts.log 2>&1 \
         || { tail -n 40 build-charts.log >&2; exit 1; }; }
cmake --install build-charts > /dev/null
rm -rf build-charts

# --- into place -----------------------------------------------------------------------------
# The installed Qt names its own folder in a few text files (Qt's tool scripts, the build
# internals used for add-on modules): they name the final folder from now on.
grep -rlI --exclude='*.a' -F "$stage" "$stage" | while IFS= read -r f; do
  sed -i "s|$stage|$prefix|g" "$f"
done
date -u +%FT%TZ > "$stage/.complete"
rm -rf "$prefix"
mv "$stage" "$prefix"
du -sh "$prefix" | sed 's/^/build-qt-windows: installed /' >&2
echo "$prefix"
