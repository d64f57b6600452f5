#!/bin/sh
# /init of the QEMU guest: runs the real-PC 73KV on the serial console for the
# scenario named on the kernel command line (flasher_scenario=...), marking
# each run for the host side, then powers the guest off. No ATA driver is
# loaded unless the scenario asks for one, so the IDE ports are free.

mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
tty=/dev/ttyS0
scenario=$(sed -n 's/.*flasher_scenario=\([a-z_]*\).*/\1/p' /proc/cmdline)

# run LABEL COMMAND...: one run in a session of its own on the serial
# terminal, so that the terminal's Ctrl-C reaches it, with its standard
# error kept apart; then its exit status, whether the terminal's modes are
# as they were before, and its standard error.
run() {
    label=$1
    shift
    before=$(stty -g <$tty)
    echo "@@RUN $label"
    (exec setsid -c "$@" <$tty >$tty 2>/tmp/stderr)
    status=$?
    echo
    echo "@@EXIT $label $status"
    after=$(stty -g <$tty)
    if [ "$before" = "$after" ]; then
        echo "@@TTY $label restored"
    else
        echo "@@TTY $label changed from $before to $after"
    fi
    echo "@@STDERR $label"
    cat /tmp/stderr
    echo "@@END $label"
}

# Waits until the kernel's ATA driver has found both devices.
load_ata_driver() {
    for module in scsi_common scsi_mod libata ata_piix; do
        insmod /modules/$module.ko
    done
    tries=0
    while [ "$(ls /sys/bus/scsi/devices | grep -c '^[0-9]*:[0-9]*:[0-9]*:[0-9]*$')" -lt 2 ] && [ $tries -lt 300 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    grep -E '01f0|0170' /proc/ioports
}

echo "@@BOOTED $scenario"
case $scenario in
    cd)
        run nobody su -s /bin/sh -c 'exec /73KV' nobody
        # The run's trace goes to the host as text on the console.
        run main /73KV --trace /tmp/cd.trace
        echo "@@TRACE"
        base64 /tmp/cd.trace
        echo "@@TRACE END"
        ;;
    driver)
        load_ata_driver
        run held /73KV
        echo 0000:00:01.1 >/sys/bus/pci/devices/0000:00:01.1/driver/unbind
        run released /73KV
        ;;
    channels)
        # The legacy pair alone, on a PC whose drive is on its AHCI controller.
        run legacy /73KV
        run isa1 /73KV --channel 0x1e8,0x3ee --channel 0xd000,0xd00e
        run isa2 /73KV --channel 0x1e8,0x3ee --channel 0xd000,0xd00e
        # The serial port's 0x3F8-0x3FF, and ports nothing answers at.
        run serial /73KV --channel 0x3f8,0x3ee
        run silent /73KV --channel 0x250,0x25e
        ;;
    bench)
        run bench /linux_port_access_bench --benchmark_min_time=0.5
        ;;
    *)
        run main /73KV
        ;;
esac
echo "@@DONE"
poweroff -f
