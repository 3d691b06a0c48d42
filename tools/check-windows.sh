#!/usr/bin/env bash
# Checks the cross-built Windows program on Linux:
#   1. kalvoria.exe is a 32-bit i386 PE file that loads only DLLs every Windows has;
#   2. it imports the Win32 functions the program is built on;
#   3. where wine and Xvfb are installed: the back-end check passes against wine's
#      window system, headless runs give the same frames as the Linux build, and
#      the real window shows what the headless screenshot shows and ends on ESC
#      with exit code 0 (screenshots left in the build directory).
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

frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
if [ -n "$linux_build" ] && [ -x "$linux_build/kalvoria" ]; then
  # Object file, then the script: every render mode on a 3DS file, an ASC
  # file, the built-in objects and the generators, new lights, trails, zoom.
  cases=("assets/sample.3ds|wait:1")
  for mode in $(seq 1 13); do cases+=("assets/sample.3ds|SPACE*$mode wait:1"); done
  cases+=(
    "tests/data/asc/sr-UUSALKU.ASC|SPACE*2 F5 wait:1"
    "tests/data/asc/sr-UUSALKU.ASC|SPACE*5 F12 F3 wait:2"
    "assets/sample.3ds|F2 SPACE*3 TAB wait:1"
    "assets/sample.3ds|F2*2 SPACE*9 F1 wait:3"
    "assets/sample.3ds|F2*3 SPACE*6 F6 wait:1"
    "assets/sample.3ds|F2*5 SPACE*10 F7 wait:1"
  )
  same=0
  for entry in "${cases[@]}"; do
    object=${entry%%|*}
    args=(--headless --screen 640x480 --seed 1234 --frames 2 --input "${entry#*|}")
    "$linux_build/kalvoria" "${args[@]}" --dump-frame "$frames/linux.raw" "$object"
    run_wine "$exe" "${args[@]}" --dump-frame "$frames/windows.raw" "$object"
    if cmp -s "$frames/linux.raw" "$frames/windows.raw"; then
      same=$((same + 1))
    else
      fail "the headless frame under wine differs from the Linux build's: $object, ${entry#*|}"
    fi
  done
  echo "ok: $same of ${#cases[@]} headless frames under wine equal the Linux build's"

  # The real window: an object file in mode 0, and a generator in mode 13
  # squeezed beside the panel. Turning stops at once (F11) after the first
  # repaint, so the window shows what the headless run's last frame shows.
  if command -v xdotool >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1; then
    smoke=0
    for script in "wait:2 F11" "wait:2 F11 SPACE*13 F2*3"; do
      smoke=$((smoke + 1))
      "$linux_build/kalvoria" --headless --seed 1234 --frames 2 --input "$script" \
        --screenshot "$frames/headless.png" assets/sample.3ds
      if ! python3 tools/wine-window-smoke.py --reference "$frames/headless.png" "$exe" assets/sample.3ds \
          "$build/wine-window-$smoke.png" --seed 1234 --input "$script"; then
        fail "the window under wine, script '$script'"
      fi
    done
  else
    echo "skipped: the window under wine (needs xdotool and xwininfo)"
  fi
fi
exit $failed
