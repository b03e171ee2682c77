#!/usr/bin/env bash
# Boots the VM once for one group of cases and judges the console: every CASE line must say
# PASS, at least one must, and the group must reach its end. QEMU runs TCG (no KVM), without
# a network, the console on the serial port.
#   run-group.sh KERNEL_DIR INITRAMFS GROUP LOG [TIMEOUT_SECONDS]
set -uo pipefail
kernel=${1:?}; initramfs=${2:?}; group=${3:?}; log=${4:?}; limit=${5:-150}
if ! command -v qemu-system-x86_64 >/dev/null; then
  echo "VM tier: qemu-system-x86_64 is missing (scripts/setup.sh installs qemu-system-x86)" >&2
  exit 1
fi
timeout --foreground -k 5 "$limit" qemu-system-x86_64 -machine q35 -accel tcg -cpu max -m 512 -smp 1 \
  -nographic -no-reboot -nic none -monitor none -serial stdio \
  -kernel "$kernel/vmlinuz" -initrd "$initramfs" \
  -append "console=ttyS0 quiet loglevel=4 panic=-1 cobaltine.group=$group" </dev/null >"$log" 2>&1
status=$?
tr -d '\r' <"$log" | grep -E '^(CASE|MEASURE|GROUP-)' || true
if [[ $status -ne 0 ]]; then
  echo "VM tier: QEMU ended with status $status (124: past ${limit} s); console in $log" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
clean=$(tr -d '\r' <"$log")
passed=$(grep -c '^CASE .* PASS' <<<"$clean" || true)
failed=$(grep -c '^CASE .* FAIL' <<<"$clean" || true)
if ! grep -q "^GROUP-END $group" <<<"$clean"; then
  echo "VM tier: group $group did not reach its end; console in $log" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
if [[ $failed -ne 0 || $passed -eq 0 ]]; then
  echo "VM tier: group $group: $passed passed, $failed failed; console in $log" >&2
  exit 1
fi
echo "VM tier: group $group: $passed cases passed"
