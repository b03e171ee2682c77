#!/usr/bin/env bash
# Puts Debian's kernel image package (the versioned linux-image-6.1.*-amd64 that
# linux-image-amd64 depends on) unpacked into OUT_DIR: OUT_DIR/vmlinuz and OUT_DIR/root/lib/modules.
# Downloaded with apt-get download and unpacked with dpkg-deb, never installed. Kept once there.
set -euo pipefail
out=${1:?usage: fetch-kernel.sh OUT_DIR}
mkdir -p "$out"
out=$(cd "$out" && pwd)
[[ -e "$out/vmlinuz" && -d "$out/root/lib/modules" ]] && exit 0

versioned() { apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-6\.1\.[^ ]*-amd64\)$/\1/p' | head -1; }
package=$(versioned)
if [[ -z "$package" && $(id -u) -eq 0 ]]; then
  apt-get update -qq >/dev/null
  package=$(versioned)
fi
if [[ -z "$package" ]]; then
  echo "fetch-kernel.sh: no linux-image-6.1.*-amd64 behind linux-image-amd64 in the apt lists (run apt-get update)" >&2
  exit 1
fi
rm -rf "$out/download" "$out/root"
mkdir -p "$out/download"
(cd "$out/download" && apt-get download -q "$package" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
deb=$(ls "$out/download"/"$package"_*.deb 2>/dev/null | head -1)
if [[ -z "$deb" ]]; then
  echo "fetch-kernel.sh: apt-get download $package failed" >&2
  exit 1
fi
dpkg-deb -x "$deb" "$out/root"
ln -sf "$(ls "$out"/root/boot/vmlinuz-* | head -1)" "$out/vmlinuz"
echo "$package" > "$out/package"
rm -rf "$out/download"
