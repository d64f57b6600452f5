-- BIOS PCs: syslinux runs this before the kernel. With too little memory
-- the kernel would panic as it unpacks the initramfs; this says so on the
-- screen instead. The test is the largest block the boot loader can give:
-- string.rep holds its buffer and the string it makes, twice the block,
-- and the block comes to about half the PC's memory less 2 MiB. Under QEMU
-- 15 MiB, the least that boots, gives 5664 KiB, and 14 MiB gives 5152 KiB.
local syslinux = require "syslinux"
local block_kib = 5408

if pcall(string.rep, "\0", block_kib * 1024) then
    collectgarbage()
    syslinux.run_command("73kv")
else
    print("")
    print("73KV stick: this PC has too little memory to start the stick.")
    print("A BIOS PC needs 15 MiB, a UEFI PC 288 MiB. Switch the PC off.")
    while true do
        syslinux.msleep(60000)
    end
end
