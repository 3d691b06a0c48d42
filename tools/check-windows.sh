#!/usr/bin/env bash
# Checks the cross-built Windows program on Linux:
#   1. kalvoria.exe is a 32-bit i386 PE file that loads only DLLs every Windows has;
#   2. it imports the Win32 functions the program is built on;
#   3. where wine and Xvfb are installed: the back-end check passes against wine's
#      window system, and a headless run gives the same frame as the Linux build.
# Usage: tools/check-windows.sh WINDOWS_BUILD_DIR [LINUX_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: check-windows.sh WINDOWS_BUILD_DIR [LINUX_BUILD_DIR]}
linux_build=${2:-}
exe=$build/kalvoria.exe
objdump=i686-w64-mingw32-objdump
failed=0
fail() { echo "FAIL: $*"; failed=1; }

[ -f "$exe" ] || { echo "FAIL: $exe not found (make windows)"; exit 1; }
case "$(file -b "$exe")" in
  "PE32 executable"*"Intel 80386"*) echo "ok: $(file -b "$exe")" ;;
  *) fail "not a 32-bit i386 PE file: $(file -b "$exe")" ;;
esac

imports=$($objdump -p "$exe")
# DLL -> functions, from the import table.
declare -A imported=()
dll=
while read -r line; do
  case "$line" in
    "DLL Name: "*) dll=$(echo "${line#DLL Name: }" | tr '[:lower:]' '[:upper:]') ;;
    "") dll= ;;
    *) if [ -n "$dll" ] && [[ $line =~ ^[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+([A-Za-z0-9_]+)$ ]]; then
         imported[$dll]+=" ${BASH_REMATCH[1]} "
       fi ;;
  esac
done <<< "$imports"

system_dlls=" KERNEL32.DLL USER32.DLL GDI32.DLL COMDLG32.DLL MSVCRT.DLL ADVAPI32.DLL SHELL32.DLL "
for dll in "${!imported[@]}"; do
  [[ $system_dlls == *" $dll "* ]] || fail "needs $dll, which Windows does not bring"
done
echo "ok: DLLs: ${!imported[*]}"

declare -A wanted=(
  [USER32.DLL]="GetSystemMetrics LoadIconA LoadCursorA RegisterClassA AdjustWindowRect CreateWindowExA
    ShowWindow GetDC ReleaseDC DestroyWindow PeekMessageA GetMessageA TranslateMessage DispatchMessageA
    DefWindowProcA PostQuitMessage InvalidateRect MessageBoxA"
  [GDI32.DLL]="StretchDIBits TextOutA"
  [KERNEL32.DLL]="GetModuleHandleA VirtualAlloc VirtualFree Sleep CreateFileA GetFileSize
    ReadFile WriteFile CloseHandle GetProcessHeap HeapAlloc HeapReAlloc HeapFree"
  [COMDLG32.DLL]="GetOpenFileNameA"
)
missing=0
for dll in "${!wanted[@]}"; do
  for function in ${wanted[$dll]}; do
    [[ ${imported[$dll]:-} == *" $function "* ]] || { fail "$function is not imported from $dll"; missing=1; }
  done
done
[ $missing -eq 0 ] && echo "ok: all $(echo "${wanted[@]}" | wc -w) Win32 functions imported"

if ! command -v wine >/dev/null 2>&1 || ! command -v xvfb-run >/dev/null 2>&1; then
  echo "skipped: runs under wine (needs wine, wine32 and xvfb)"
  exit $failed
fi
export WINEPREFIX=${WINEPREFIX:-$PWD/build/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
run_wine() { timeout 300 wine "$@"; }

if [ -f "$build/kalvoria_win32_check.exe" ]; then
  if timeout 300 xvfb-run -a -s "-screen 0 1366x768x24" wine "$build/kalvoria_win32_check.exe"; then
    echo "ok: the back-end check passes under wine"
  else
    fail "the back-end check under wine"
  fi
fi

if [ -n "$linux_build" ] && [ -x "$linux_build/kalvoria" ]; then
  frames=$(mktemp -d)
  trap 'rm -rf "$frames"' EXIT
  args=(--headless --screen 320x240 --seed 1234 --frames 3 --input "SPACE SPACE F12")
  object=tests/data/$(ls tests/data | grep -i '\.3ds$' | head -n 1)
  "$linux_build/kalvoria" "${args[@]}" --dump-frame "$frames/linux.raw" "$object"
  run_wine "$exe" "${args[@]}" --dump-frame "$frames/windows.raw" "$object"
  if cmp -s "$frames/linux.raw" "$frames/windows.raw"; then
    echo "ok: the headless frame under wine equals the Linux build's ($(wc -c < "$frames/linux.raw") bytes)"
  else
    fail "the headless frame under wine differs from the Linux build's"
  fi
fi
exit $failed
