#!/usr/bin/env bash
# Makes sure the Debian packages that the build and the tests need are installed.
# As root with apt-get, it installs what is missing; otherwise it names the command and stops.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libncurses-dev libgtest-dev libgmock-dev
          libvterm-dev libbenchmark-dev dpkg-dev clang-14 libclang-rt-14-dev clang-tidy-14 clang-format-14
          libcli11-dev nlohmann-json3-dev libusb-1.0-0-dev
          gcc-avr avr-libc binutils-avr simavr libsimavr-dev libelf-dev
          qemu-system-x86 busybox-static cpio "$@")
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them, as root, with:  apt-get install ${missing[*]}" >&2
  exit 1
fi
