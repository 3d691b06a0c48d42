#!/usr/bin/env bash
# Runs the program headless on malformed copies of every file in tests/data:
# truncations at 16 lengths and 16 random single-byte patches per file, plus
# chunk lengths of 0 and 0xFFFFFFFF at random even offsets of each 3DS file.
# Each run steps through every render mode, zooms in, and cycles the object
# sources back to the file (which parses the same bytes again). A run must end
# with exit code 0 within 60 s and without a sanitizer report.
#
# Usage: tools/check-malformed.sh KALVORIA_BINARY [WORK_DIR] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:?path to kalvoria}
work=${2:-build/malformed}
RANDOM=${3:-1}
rm -rf "$work"
mkdir -p "$work"

# patch FILE OFFSET BYTE...: writes the bytes (decimal) at OFFSET in place.
patch() {
  local file=$1 at=$2
  shift 2
  local hex=""
  for b in "$@"; do hex+=$(printf '\\x%02x' "$b"); done
  printf "$hex" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
}
random_below() { echo $(( (RANDOM * 32768 + RANDOM) % $1 )); }

n=0
for src in tests/data/3ds/* tests/data/asc/*; do
  size=$(stat -c %s "$src")
  [ "$size" -gt 0 ] || continue
  base=$(basename "$src")
  for i in $(seq 1 16); do
    cut=$(random_below "$size")
    head -c "$cut" "$src" >"$work/$n-cut$cut-$base"
    n=$((n + 1))
    cp "$src" "$work/$n-byte-$base"
    patch "$work/$n-byte-$base" "$(random_below "$size")" $((RANDOM % 256))
    n=$((n + 1))
  done
  case "$src" in
    */3ds/*)
      for value in 0 255; do
        for i in 1 2 3 4; do
          at=$(( $(random_below $(( size > 6 ? size - 6 : 1 ))) & ~1 ))
          cp "$src" "$work/$n-len$value-$base"
          patch "$work/$n-len$value-$base" $((at + 2)) $value $value $value $value
          n=$((n + 1))
        done
      done ;;
  esac
done

script="SPACE*13 F3*4 SPACE F2*6 F5*3 F1 SPACE*2"
failed=0
for f in "$work"/*; do
  rc=0
  out=$(ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        timeout 60 "$binary" --headless --screen 480x480 --seed 7 --input "$script" --frames 3 "$f" 2>&1) || rc=$?
  if [ "$rc" -ne 0 ] || grep -qE 'Sanitizer|runtime error' <<<"$out"; then
    echo "FAILED (exit $rc): $f"
    grep -E 'ERROR|runtime error|SUMMARY' <<<"$out" | head -n 3 || true
    failed=$((failed + 1))
  fi
done
echo "$(ls "$work" | wc -l) malformed files, $failed failed"
[ "$failed" -eq 0 ]
