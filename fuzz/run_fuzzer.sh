#!/usr/bin/env bash
# Runs one fuzzer over its seeds (corpus/NAME/) and the inputs that once crashed it
# (regressions/NAME/), then fuzzes for SECONDS (FUZZ_SECONDS in the environment wins).
# New inputs go to a scratch corpus beside the binary; a crash input is kept there too, in
# work/NAME/crashes/, to become a regression case once the bug is fixed.
#   usage: run_fuzzer.sh FUZZER NAME SECONDS
set -euo pipefail
fuzzer=$1 name=$2 seconds=${FUZZ_SECONDS:-$3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(dirname "$fuzzer")/work/$name
mkdir -p "$work/corpus" "$work/crashes"
corpora=("$work/corpus")
for dir in "$here/corpus/$name" "$here/regressions/$name"; do
  [[ -d $dir ]] && corpora+=("$dir")
done
# Every input of the corpora runs first; then the fuzzing. -timeout: one input may take 10 s.
if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
     -artifact_prefix="$work/crashes/" "${corpora[@]}"; then
  echo "$name: failed; the input is in $work/crashes/ (after the fix, move it to fuzz/regressions/$name/)" >&2
  exit 1
fi
