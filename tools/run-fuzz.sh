#!/usr/bin/env bash
# Runs the fuzz targets side by side, SECONDS each, from the seed corpora (the
# committed test files, the generated seeds and every earlier finding), and
# fails if any target finds anything: the two readers and, where the importer
# is built, our side of the import (fuzz_import).
#
# Usage: tools/run-fuzz.sh [--fresh] [--whole-import] BUILD_DIR SECONDS
#   --fresh         start from the seeds alone (CI) instead of the working
#                   corpus kept in BUILD_DIR/corpus from earlier runs.
#   --whole-import  also fuzz the whole import through its child process
#                   (fuzz_import_child); what the library does wrong there is
#                   a refusal, kept in BUILD_DIR/library-findings/ and listed.
# A finding (crash, hang, out-of-memory, leak) is copied into
# fuzz/regressions/<reader>/, which test_fuzz_regressions replays; the
# libFuzzer log of each target is BUILD_DIR/fuzz-<reader>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
fresh=0
whole=0
while [ "${1:-}" = "--fresh" ] || [ "${1:-}" = "--whole-import" ]; do
  [ "$1" = "--fresh" ] && fresh=1
  [ "$1" = "--whole-import" ] && whole=1
  shift
done
build=${1:?build directory}
seconds=${2:-60}

seeds=$build/seeds
rm -rf "$seeds"
"$build/fuzz/fuzz_seeds" "$seeds"
cp tests/data/3ds/* "$seeds/3ds/"
cp tests/data/asc/* "$seeds/asc/"

targets=(3ds asc)
[ -x "$build/fuzz/fuzz_import" ] && targets+=(import)
[ $whole -eq 1 ] && [ -x "$build/fuzz/fuzz_import_child" ] && targets+=(import_child)
export KALVORIA_LIBRARY_FINDINGS=$build/library-findings
mkdir -p "$KALVORIA_LIBRARY_FINDINGS"
for f in tests/data/3ds/* tests/data/asc/*; do
  # The whole import sees the committed files too, named as 3DS-less files are.
  mkdir -p "$seeds/import_child"
  { printf '\013'; cat "$f"; } >"$seeds/import_child/$(basename "$f")"
done

pids=()
for reader in "${targets[@]}"; do
  corpus=$build/corpus/$reader
  findings=$build/findings/$reader
  [ $fresh -eq 1 ] && rm -rf "$corpus"
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  # Earlier findings are replayed first, as seeds.
  find "fuzz/regressions/$reader" -type f ! -name '.*' -exec cp {} "$seeds/$reader/" \; 2>/dev/null || true
  # Inputs of up to 64 KiB (larger seeds are cut there); 10 s for one input is a hang.
  dict=()
  [ -f "fuzz/$reader.dict" ] && dict=(-dict="fuzz/$reader.dict")
  "$build/fuzz/fuzz_$reader" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    "${dict[@]}" -artifact_prefix="$findings/" -print_final_stats=1 \
    "$corpus" "$seeds/$reader" >"$build/fuzz-$reader.log" 2>&1 &
  pids+=($!)
done

status=0
i=0
for reader in "${targets[@]}"; do
  rc=0
  wait "${pids[$i]}" || rc=$?
  i=$((i + 1))
  log=$build/fuzz-$reader.log
  echo "== fuzz_$reader: $(grep -E '^#[0-9]+' "$log" | tail -n 1)"
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" | sed 's/^/   /' || true
  found=$(find "$build/findings/$reader" -type f | wc -l)
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    echo "   FINDING (exit $rc); log: $log"
    echo "   after the fix, record each in fuzz/regressions/verdicts.txt (test_fuzz_regressions prints the line)"
    mkdir -p "fuzz/regressions/$reader"
    for f in "$build/findings/$reader"/*; do
      [ -f "$f" ] || continue
      cp "$f" "fuzz/regressions/$reader/"
      echo "   copied to fuzz/regressions/$reader/$(basename "$f")"
    done
    grep -E 'ERROR|runtime error|SUMMARY' "$log" | head -n 5 | sed 's/^/   /' || true
  fi
done
if [ $whole -eq 1 ]; then
  kept=$(find "$KALVORIA_LIBRARY_FINDINGS" -name '*.txt' | wc -l)
  echo "== the library in the import's child: $kept inputs it crashed, hung or ran out of memory on"
  for t in "$KALVORIA_LIBRARY_FINDINGS"/*.txt; do
    [ -f "$t" ] || continue
    echo "   $(basename "${t%.txt}"): $(cat "$t")"
  done
fi
exit $status
