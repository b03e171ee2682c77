# Two CH341As at once: dummy_hcd with two controllers at full speed, each carrying a gadget
# of its own through configfs (libcomposite) with a FunctionFS function (usb_f_fs) that
# ch341a-gadget serves.
modprobe dummy_hcd is_high_speed=0 num=2 || echo "CASE modprobe-dummy-hcd FAIL"
modprobe libcomposite || echo "CASE modprobe-libcomposite FAIL"
modprobe usb_f_fs || echo "CASE modprobe-usb-f-fs FAIL"
[ -d /sys/kernel/config/usb_gadget ] || mount -t configfs configfs /sys/kernel/config || echo "CASE mount-configfs FAIL"
vm-ch341a-gang-cases
