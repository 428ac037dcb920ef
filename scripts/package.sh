#!/usr/bin/env bash
# Builds the Debian package (build/kvttools_<version>_<arch>.deb, or in $KVTT_BUILD_DIR) with
# CPack and checks it: every file the installation is made of is in it, the desktop entry
# validates, and its dependencies name the libraries the programs are linked with.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KVTT_BUILD_DIR:-build}
scripts/build.sh
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$build/kvttools_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package.sh: $deb was not made" >&2; exit 1; }

problems=0
complain() { echo "package.sh: $*" >&2; problems=1; }

# The files of the installation.
listing=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
expected=(
  /usr/bin/kvttools /usr/bin/kvtt /usr/bin/kvtt-sim
  /usr/share/applications/kvttools.desktop
  /usr/share/icons/hicolor/scalable/apps/kvttools.svg
  /usr/share/doc/kvttools/README.md
  /usr/share/man/man1/kvtt.1.gz /usr/share/man/man1/kvtt-sim.1.gz
  /usr/lib/udev/rules.d/70-kvttools-serial.rules
  /usr/lib/systemd/system/kvtt-publish.service /etc/kvttools/publish.conf
)
# Every other program the build makes goes to bin too.
[ -x "$build/kvtt-plot" ] && expected+=(/usr/bin/kvtt-plot /usr/share/man/man1/kvtt-plot.1.gz)
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$listing" || complain "$file is missing from $deb"
done

# The desktop entry as packaged.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
desktop-file-validate "$scratch/usr/share/applications/kvttools.desktop" || complain "the desktop entry does not validate"

# The publishing service: its configuration is a conffile that defines every variable the unit
# uses, the unit passes systemd's own check, and the package's scripts make its user.
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles 2>/dev/null | grep -qxF /etc/kvttools/publish.conf ||
  complain "/etc/kvttools/publish.conf is not a conffile"
unit="$scratch/usr/lib/systemd/system/kvtt-publish.service"
for variable in $(grep -o '\${\?KVTT_[A-Z_]*' "$unit" | tr -d '${' | sort -u); do
  grep -q "^$variable=" "$scratch/etc/kvttools/publish.conf" || complain "publish.conf does not set $variable"
done
if command -v systemd-analyze >/dev/null 2>&1; then
  # The unit is checked inside the unpacked package, beside the system's own units that it
  # names (the package holds none of them).
  mkdir -p "$scratch/usr/lib/systemd/system"
  for target in /usr/lib/systemd/system/*.target /usr/lib/systemd/system/*.slice; do
    [ -e "$scratch$target" ] || cp "$target" "$scratch$target"
  done
  systemd-analyze verify --man=no --root="$scratch" /usr/lib/systemd/system/kvtt-publish.service ||
    complain "kvtt-publish.service does not verify"
fi
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst | grep -q 'adduser.*kvtt-publish dialout' ||
  complain "postinst does not put the service's user in dialout"

# Nothing of the build machine in the manual pages.
for page in "$scratch"/usr/share/man/man1/*.1.gz; do
  if zcat "$page" | grep -qF "$PWD"; then complain "$(basename "$page") names the build folder $PWD"; fi
done

# The runtime dependencies: the Qt libraries the programs are linked with, and the curl library
# they load for web requests.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
# libmosquitto is loaded by kvtt publish, adduser makes the service's user.
for package in libqt6core6 libqt6gui6 libqt6widgets6 libqt6charts6 libcurl4 libstdc++6 libmosquitto1 adduser; do
  grep -qxF "$package" <<<"$names" || complain "Depends lacks $package: $depends"
done

[ $problems -eq 0 ] || exit 1
echo "$deb"
