#!/usr/bin/env bash
# Makes the Windows packages from the Windows build (scripts/build-windows.sh, with Qt for
# Windows from scripts/build-qt-windows.sh):
#   build-windows/KVTTools-Setup-<version>.exe       the installer (NSIS)
#   build-windows/KVTTools-<version>-windows-x64.zip the portable program (settings beside it)
# and checks them: the programs import system DLLs only and carry their manifest; with Wine,
# the silent installer puts kvttools.exe under drive C, its Start-menu entry and its entry in
# the list of programs, and the silent uninstaller removes them all again and leaves the
# user's settings.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
wbuild=${KVTT_WINDOWS_BUILD_DIR:-build-windows}
version=$(sed -n 's/^project(KVTTools VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
programs=(kvttools.exe kvtt.exe kvtt-plot.exe)

for tool in makensis zip x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || { echo "package-windows: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
scripts/build-windows.sh kvttools kvtt kvtt-plot >/dev/null
for p in "${programs[@]}"; do
  [ -f "$wbuild/$p" ] || { echo "package-windows: $wbuild/$p was not built (is Qt for Windows built? scripts/build-qt-windows.sh)" >&2; exit 1; }
done

echo "== checking the programs =="
for p in "${programs[@]}"; do
  imports=$(x86_64-w64-mingw32-objdump -p "$wbuild/$p" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  # The DLLs every Windows has; anything else would have to be shipped beside the program.
  others=$(echo "$imports" | grep -vxE 'kernel32\.dll|user32\.dll|gdi32\.dll|advapi32\.dll|shell32\.dll|ole32\.dll|oleaut32\.dll|comdlg32\.dll|comctl32\.dll|imm32\.dll|winmm\.dll|ws2_32\.dll|version\.dll|uxtheme\.dll|dwmapi\.dll|d3d9\.dll|d3d11\.dll|dxgi\.dll|dwrite\.dll|d2d1\.dll|userenv\.dll|netapi32\.dll|wtsapi32\.dll|setupapi\.dll|shlwapi\.dll|wininet\.dll|msvcrt\.dll|authz\.dll|mpr\.dll|winspool\.drv|crypt32\.dll|bcrypt\.dll|secur32\.dll|shcore\.dll|cfgmgr32\.dll|api-ms-win-[a-z0-9-]+\.dll' || true)
  if [ -n "$others" ]; then
    echo "package-windows: $p needs DLLs that are not part of Windows: $others" >&2
    exit 1
  fi
  # The manifest is stored as it is written: its text shows in the program.
  if ! grep -aq '<activeCodePage[^>]*>UTF-8<' "$wbuild/$p"; then
    echo "package-windows: $p has no application manifest with the UTF-8 code page" >&2
    exit 1
  fi
  printf '  %-14s %6s KiB, imports %s\n' "$p" "$(( $(stat -c %s "$wbuild/$p") / 1024 ))" "$(echo $imports)"
done

name=KVTTools-$version-windows-x64
stage=$wbuild/package/$name
rm -rf "$wbuild/package"
mkdir -p "$stage"
for p in "${programs[@]}"; do
  x86_64-w64-mingw32-strip -o "$stage/$p" "$wbuild/$p"
done
cp README.md "$stage/README.md"
icon=$wbuild/windows-resources/kvttools.ico

echo "== installer and portable archive =="
setup=$wbuild/KVTTools-Setup-$version.exe
makensis -V2 -DVERSION="$version" -DSTAGE="$root/$stage" -DICON="$root/$icon" -DOUTFILE="$root/$setup" \
  packaging/windows/installer.nsi >/dev/null
zipfile=$wbuild/$name.zip
rm -f "$zipfile"
(cd "$wbuild/package" && zip -q -r -X "$root/$zipfile" "$name")
ls -l "$setup" "$zipfile" | awk '{ printf "  %s  %d KiB\n", $NF, $5 / 1024 }'

if ! command -v wine >/dev/null 2>&1; then
  echo "== installing under Wine: SKIPPED (Wine is not installed) =="
  exit 0
fi
echo "== silent install and uninstall under Wine =="
export WINEPREFIX=$root/$wbuild/wineprefix-package WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine wineboot --init >/dev/null 2>&1
drive=$WINEPREFIX/drive_c
target="$drive/Program Files/KVTTools"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/KVTTools"
settings="$drive/users/$(id -un)/AppData/Roaming/KVTTools"
fail() { echo "package-windows: $*" >&2; exit 1; }

wine "$setup" /S
for p in "${programs[@]}" README.md Uninstall.exe; do
  [ -f "$target/$p" ] || fail "the silent install put no $p into C:\\Program Files\\KVTTools"
done
cmp -s "$target/kvttools.exe" "$stage/kvttools.exe" || fail "the installed kvttools.exe differs from the packaged one"
ls "$menu"/*.lnk >/dev/null 2>&1 || fail "the silent install made no Start-menu entry"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KVTTools' /v DisplayVersion 2>/dev/null \
  | grep -q "$version" || fail "the list of programs has no KVTTools $version"
echo "  installed: C:\\Program Files\\KVTTools ($(ls "$target" | tr '\n' ' ')), Start-menu entry, list of programs"

# The user's settings are the user's: the uninstaller leaves them.
mkdir -p "$settings"
printf '[SerilSet]\r\nCommPortNum=2\r\n' > "$settings/Comfig.ini"
wine "C:\\Program Files\\KVTTools\\Uninstall.exe" /S
# The uninstaller runs on from a copy of itself in the temporary folder: wait for its work.
for _ in $(seq 100); do [ -e "$target" ] || break; sleep 0.1; done
[ ! -e "$target" ] || fail "the silent uninstall left C:\\Program Files\\KVTTools: $(ls "$target")"
[ ! -e "$menu" ] || fail "the silent uninstall left the Start-menu entry"
if wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KVTTools' >/dev/null 2>&1; then
  fail "the silent uninstall left KVTTools in the list of programs"
fi
[ -f "$settings/Comfig.ini" ] || fail "the uninstaller removed the user's settings"
echo "  uninstalled: program folder, Start-menu entry and list entry gone; the user's settings kept"
