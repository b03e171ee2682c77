#!/usr/bin/env bash
# Builds the VM's initramfs: busybox, our init, the group scripts, the test programs with
# the shared libraries ldd names, and the kernel's modules named in scripts/vm/modules.txt
# with what they depend on (a modules.dep for busybox modprobe, from each module's depends=).
#   make-initramfs.sh OUT.cpio.gz KERNEL_DIR GROUPS_DIR PROGRAM...
set -euo pipefail
out=${1:?}; kernel=${2:?}; groups=${3:?}; shift 3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${out}.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work"/{bin,sbin,proc,sys,dev,tmp,run,groups,lib,lib64}
cp /usr/bin/busybox "$work/bin/busybox"
for applet in $("$work/bin/busybox" --list); do
  [[ "$applet" == busybox ]] || ln -sf busybox "$work/bin/$applet"
done
install -m 755 "$here/init.sh" "$work/init"
cp "$groups"/*.sh "$work/groups/"

copy_with_libraries() {
  install -m 755 "$1" "$work/bin/"
  ldd "$1" | grep -o '/[^ ]*' | while read -r lib; do
    mkdir -p "$work$(dirname "$lib")"
    cp -L "$lib" "$work$lib"
  done
}
for program in "$@"; do copy_with_libraries "$program"; done

modules_root=$(ls -d "$kernel"/root/lib/modules/*)
version=$(basename "$modules_root")
target="$work/lib/modules/$version"
mkdir -p "$target"
depends_of() { objcopy -O binary --only-section=.modinfo "$1" /dev/stdout 2>/dev/null | tr '\0' '\n' | sed -n 's/^depends=//p' | tr ',' ' '; }
declare -A done_modules=()
add_module() {
  local name=$1 file
  [[ -n "${done_modules[$name]:-}" ]] && return
  done_modules[$name]=1
  file=$(find "$modules_root/kernel" -name "$name.ko" -o -name "${name//-/_}.ko" | head -1)
  if [[ -z "$file" ]]; then
    # Built into this kernel, or not there at all: the group's modprobe tells.
    return
  fi
  local relative=${file#"$modules_root"/} deps=() dep dep_path
  mkdir -p "$target/$(dirname "$relative")"
  cp "$file" "$target/$relative"
  # Every module it needs, each after those that need it: modprobe loads from the right.
  for dep in $(depends_of "$file"); do
    add_module "$dep"
    dep_path=$(cd "$target" && find kernel -name "$dep.ko" -o -name "${dep//-/_}.ko" | head -1)
    [[ -z "$dep_path" ]] && continue
    deps+=("$dep_path" $(sed -n "s|^$dep_path: *||p" "$target/modules.dep"))
  done
  echo "$relative: $(printf '%s\n' "${deps[@]}" | tac | awk 'NF && !seen[$0]++' | tac | tr '\n' ' ')" >> "$target/modules.dep"
}
touch "$target/modules.dep"
while read -r module; do
  [[ -z "$module" || "$module" == \#* ]] && continue
  add_module "$module"
done < "$here/modules.txt"

(cd "$work" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) | gzip -1 > "$out.tmp"
mv "$out.tmp" "$out"
