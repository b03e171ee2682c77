# hid-mcp2221 on a uhid device of ours with the chip model behind it. The driver's probe
# takes about 26 s (its requests time out while the HID core holds input back), so the
# device is made once and every case runs on it.
modprobe i2c-dev || echo "CASE modprobe-i2c-dev FAIL"
modprobe uhid || echo "CASE modprobe-uhid FAIL"
modprobe hid-mcp2221 || echo "CASE modprobe-hid-mcp2221 FAIL"
# MCP2221_TRACE=--trace prints every report and its answer on the console.
vm-mcp2221-device $MCP2221_TRACE &
device=$!
# The program's cases first: the EEPROM cases end by unplugging the device.
vm-program-cases mcp2221
vm-box-cases mcp2221
vm-eeprom-cases mcp2221
kill $device
