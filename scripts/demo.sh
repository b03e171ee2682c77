#!/usr/bin/env bash
# Starts the program in a working folder of its own under the build folder, with COM1 on
# the built-in box at wire timing, holding a 24C02 with recognisable content, and nothing
# on COM2. A real adapter can be used instead: COBALTINE_COM1=/dev/ttyUSB0 make run
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
run_dir="$build/run"
mkdir -p "$run_dir"
image="$run_dir/demo-chip.bin"
if [[ ! -f "$image" ]]; then
  {
    printf 'Cobaltine demo chip: 24C02, 256 bytes. '
    printf 'Read it (R), show it (D), save it (3).   '
    for ((i = 0; i < 176; i++)); do printf "\\x$(printf %02x $((i * 7 % 256)))"; done
  } > "$image"
fi
export COBALTINE_COM1="${COBALTINE_COM1:-sim:chip=24c02,image=$image,version=2.4 (built-in box),timing=wire}"
export COBALTINE_COM2="${COBALTINE_COM2:-sim:absent}"
cd "$run_dir"
exec "$build/bin/cobaltine"
