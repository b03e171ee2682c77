# i2c-stub as an SMBus-only adapter with byte registers at 50h-53h: the chip addresses of a 24C08.
modprobe i2c-dev || echo "CASE modprobe-i2c-dev FAIL"
modprobe i2c-stub chip_addr=0x50,0x51,0x52,0x53 || echo "CASE modprobe-i2c-stub FAIL"
vm-eeprom-cases stub
vm-program-cases stub
vm-box-cases stub
