# The boot CD's steps of the menu, read by the menu when the CD's start-up
# holds this file. The CD is booted in the drive to be flashed, so it must
# come out first; the stick may be any FAT stick with a 73KV folder.

# The stick's partition: the stick image's label first, then the first FAT
# file system holding a folder 73KV.
stick_device() {
    findfs "LABEL=$label" 2>/dev/null && return 0
    probe=/tmp/probe
    mkdir -p "$probe"
    for candidate in /sys/class/block/sd*; do
        candidate=/dev/${candidate##*/}
        [ -b "$candidate" ] && mount -t vfat -o ro "$candidate" "$probe" 2>/dev/null || continue
        found=false
        [ ! -d "$probe/$folder" ] || found=true
        umount "$probe"
        if $found; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}
stick_wanted="Put in the USB stick (any FAT stick with a folder 73KV) and press Enter."

# Before the stick is looked for: the CD out of the drive.
first_steps() {
    clear
    say "73KV boot CD: everything it needs is in memory now."
    say
    say "Take the CD out of the drive: that drive is the one to be flashed."
    say "Put in the USB stick that holds 73KV/FIRMWARE.BIN (any FAT stick with a"
    say "folder 73KV), then press Enter."
    key
}
