#!/bin/busybox sh
# The VM's first process: runs the group named on the kernel command line (cobaltine.group=),
# whose cases print "CASE name PASS|FAIL ...", then "GROUP-END name", and powers off.
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
# Pseudo-terminals, for the box servers the cases start.
mkdir -p /dev/pts
mount -t devpts devpts /dev/pts
mount -t tmpfs run /run
mount -t tmpfs tmp /tmp
group=$(sed -n 's/.*cobaltine\.group=\([^ ]*\).*/\1/p' /proc/cmdline)
echo "GROUP-BEGIN $group"
if [ -f "/groups/$group.sh" ]; then
  sh "/groups/$group.sh"
else
  echo "CASE group-exists FAIL no /groups/$group.sh"
fi
echo "GROUP-END $group"
poweroff -f
