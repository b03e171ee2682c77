# The CH341A as a USB gadget: dummy_hcd at full speed (the CH341A's 32-byte bulk packets are
# not allowed at high speed) and a gadget through configfs (libcomposite) with a FunctionFS
# function (usb_f_fs), ch341a-gadget serving the device model.
modprobe dummy_hcd is_high_speed=0 || echo "CASE modprobe-dummy-hcd FAIL"
modprobe libcomposite || echo "CASE modprobe-libcomposite FAIL"
modprobe usb_f_fs || echo "CASE modprobe-usb-f-fs FAIL"
[ -d /sys/kernel/config/usb_gadget ] || mount -t configfs configfs /sys/kernel/config || echo "CASE mount-configfs FAIL"
vm-ch341a-cases
