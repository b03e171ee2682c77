# The CH341A as a USB gadget: dummy_hcd at full speed (the CH341A's 32-byte bulk packets are
# not allowed at high speed) and gadgetfs, ch341a-gadget serving the device model.
modprobe dummy_hcd is_high_speed=0 || echo "CASE modprobe-dummy-hcd FAIL"
modprobe gadgetfs || echo "CASE modprobe-gadgetfs FAIL"
mkdir -p /dev/gadget
mount -t gadgetfs gadgetfs /dev/gadget || echo "CASE mount-gadgetfs FAIL"
vm-ch341a-cases
