#!/usr/bin/env bash
# The Debian package and the install tree, made from a finished build: cpack makes the .deb,
# dpkg-deb unpacks it into a scratch root and the unpacked programs run from there; then
# cmake --install lays out bin/ and the man pages under a scratch prefix.
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cobaltine-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs a step quietly and shows its output only when it fails.
quietly() {
  "$@" > "$scratch/step.log" 2>&1 || { cat "$scratch/step.log" >&2; fail "$*"; }
}

man_pages=(share/man/man1/cobaltine.1.gz share/man/man1/cobaltine-box.1.gz)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# The README and its pages, laid out as in the source, and the firmware when this build made it.
doc=share/doc/cobaltine
shipped=("$doc/README.md")
for page in "$source_dir"/docs/*.md; do
  shipped+=("$doc/docs/$(basename "$page")")
done
firmware=share/cobaltine/firmware/cobaltine-firmware.hex
if [[ -f $build/firmware/cobaltine-firmware.hex ]]; then
  shipped+=("$firmware")
else
  echo "note: this build has no firmware (no AVR toolchain); its place in the package is not checked"
fi

# The package, and what it declares about itself.
quietly cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out"
debs=("$scratch"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
[[ $(dpkg-deb -f "$deb" Package) == cobaltine ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package version $(dpkg-deb -f "$deb" Version)"
[[ $(dpkg-deb -f "$deb" Maintainer) == "Cobaltine team" ]] || fail "maintainer"
# The description names every kind of hardware, and so does the man page's NAME line, which
# is what apropos searches.
# Read whole before grep -q, which would otherwise end the pipe under pipefail (SIGPIPE).
description=$(dpkg-deb -f "$deb" Description)
for hardware in "serial" "i2c-dev" "CH341A"; do
  grep -qiF -- "$hardware" <<<"$description" || fail "the package's description does not name $hardware"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libncursesw6 libtinfo6 libusb-1.0-0; do
  [[ $depends == *"$library "* || $depends == *"$library," || $depends == *"$library" ]] ||
    fail "Depends lacks $library: $depends"
done

# Unpacked into a scratch root, the programs run and the man pages are readable.
dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root/usr
out=$("$root/bin/cobaltine" --version) || fail "cobaltine --version failed"
[[ $out == "cobaltine $version" ]] || fail "cobaltine --version printed: $out"
out=$("$root/bin/cobaltine-box" --help) || fail "cobaltine-box --help failed"
[[ $out == "Usage: cobaltine-box"* ]] || fail "cobaltine-box --help printed: $out"
for page in "${man_pages[@]}"; do
  grep -q '^\.TH ' <<<"$(gzip -dc "$root/$page")" || fail "$page is no man page"
done
name_line=$(gzip -dc "$root/share/man/man1/cobaltine.1.gz" | sed -n '/^\.SH NAME/{n;p}')
for hardware in "serial" "i2c" "CH341A"; do
  grep -qiF -- "$hardware" <<<"$name_line" || fail "cobaltine(1)'s NAME line does not name $hardware: $name_line"
done
copyright=$root/share/doc/cobaltine/copyright
[[ -f $copyright ]] || fail "the package has no copyright file"
grep -q '^License: MIT$' "$copyright" || fail "copyright names no MIT licence"
grep -q '^Copyright: The Cobaltine team$' "$copyright" || fail "copyright names no holder"
for file in "${shipped[@]}"; do
  [[ -s $root/$file ]] || fail "the package lacks $file"
done
if [[ " ${shipped[*]} " == *" $firmware "* ]]; then
  cmp -s "$root/$firmware" "$build/firmware/cobaltine-firmware.hex" || fail "$firmware is not the build's firmware"
  [[ $(tail -n 1 "$root/$firmware" | tr -d '\r') == ":00000001FF" ]] || fail "$firmware does not end as Intel HEX"
fi

udev_rule=lib/udev/rules.d/60-cobaltine-ch341a.rules
cmp -s "$root/$udev_rule" "$(dirname "$0")/../../packaging/60-cobaltine-ch341a.rules" ||
  fail "the package lacks the CH341A's udev rule $udev_rule"

# An example that maps COM1 alone leaves COM2 on /dev/ttyS1, which the program then opens.
for page in "${man_pages[@]}"; do
  if gzip -dc "$root/$page" | grep 'COBALTINE_COM1=' | grep -v '^\.' | grep -qv 'COBALTINE_COM2='; then
    fail "$page has an example that maps COM1 only"
  fi
done
for page in "$root/$doc/README.md" "$root/$doc"/docs/*.md; do
  name=${page#"$root/$doc/"}
  if grep -E '^    .*COBALTINE_COM1=' "$page" | grep -qv 'COBALTINE_COM2='; then
    fail "$name has an example that maps COM1 only"
  fi
  # The users' pages: the developers' run test tools that only a build has, and the
  # exchange's nests its lists.
  case $name in docs/developing.md | docs/architecture.md | docs/reliability.md | docs/performance.md | docs/fast-link.md) continue ;; esac
  # A command to copy names the installed programs, not a build folder's.
  if grep -nE '^    .*build/bin/' "$page"; then
    fail "$name has an example that runs a program from build/bin"
  fi
  # A code block that runs on into the prose after it: a copied command would take the prose
  # as its arguments.
  run_in=$(awk '/^```/ { fenced = !fenced; next }
    !fenced && code && $0 !~ /^[[:space:]]*$/ && match($0, /^ */) && RLENGTH < code { print NR ": " $0 }
    { code = 0 }
    !fenced && match($0, /^    +[^ ]/) { code = RLENGTH - 1 }' "$page")
  [[ -z $run_in ]] || fail "$name has a code block that runs into the text after it, at line $run_in"
done
# The README's links hold where it is installed.
quietly "$source_dir/tests/docs/links_resolve.sh" "$root/$doc"

# The plain install tree.
quietly cmake --install "$build" --prefix "$scratch/prefix"
for file in bin/cobaltine bin/cobaltine-box; do
  [[ -x $scratch/prefix/$file ]] || fail "install lacks $file"
done
for page in "${man_pages[@]}" "${shipped[@]}" "$udev_rule"; do
  [[ -f $scratch/prefix/$page ]] || fail "install lacks $page"
done
echo "package and install tree: ok"
