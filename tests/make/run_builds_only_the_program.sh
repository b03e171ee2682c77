#!/usr/bin/env bash
# `make run` builds the program and nothing else: the targets its build step names (read from
# `make -n run`, so the Makefile itself is checked) need no test, no simulated box, no firmware,
# no fuzzer and no VM tier. ninja lists every command they need, built or not.
# Usage: run_builds_only_the_program.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Under `make test` this runs inside make: the outer make's flags are not this one's.
unset MAKEFLAGS MFLAGS MAKELEVEL
recipe=$(make -n -C "$source_dir" run BUILD="$build_dir")
build_line=$(grep -E '^cmake --build ' <<<"$recipe") || fail "make run has no cmake --build step: $recipe"
[[ $(wc -l <<<"$build_line") -eq 1 ]] || fail "make run builds more than once: $build_line"
[[ $build_line == *" --target "* ]] || fail "make run builds every target: $build_line"
read -r -a targets <<<"${build_line##* --target }"

commands=$(ninja -C "$build_dir" -t commands "${targets[@]}")
[[ -n $commands ]] || fail "ninja lists no commands for ${targets[*]}"
# The executables linked (every output but objects): the program alone.
linked=$(grep -oE ' -o [^ ]+' <<<"$commands" | sed 's/^ -o //' | grep -v '\.o$' | sort -u)
[[ $linked == "bin/cobaltine" ]] || fail "make run links more than bin/cobaltine: $(tr '\n' ' ' <<<"$linked")"
# Nothing compiled outside src/, and none of the heavy steps.
while read -r source; do
  [[ $source == "$source_dir"/src/* ]] || fail "make run compiles $source"
done < <(grep -oE ' -c [^ ]+' <<<"$commands" | sed 's/^ -c //')
# The folders are the source tree's, whatever folder the tree itself is in.
for heavy in fetch-kernel make-initramfs avr-g++ "$source_dir"/tests/ "$source_dir"/fuzz/ "$source_dir"/bench/; do
  if grep -qF -- "$heavy" <<<"$commands"; then
    fail "make run's build runs $heavy: $(grep -F -- "$heavy" <<<"$commands" | head -1)"
  fi
done
echo "make run builds ${targets[*]}: $(grep -c . <<<"$commands") commands, linking $linked"
