# The boot CD's steps of the menu, read by the menu when the CD's start-up
# holds this file. The CD is booted in the drive to be flashed, so it must
# come out first; the stick may be any FAT stick with a 73KV folder.

# is_stick PARTITION, its boot sector read: the stick image's label, or a
# FAT file system that holds a folder 73KV.
is_stick() {
    [ "$fat_label" = "$label" ] && return 0
    [ "$1" = "$device" ] && mounted && return 0
    probe=/tmp/probe
    mkdir -p "$probe"
    mount -t vfat -o ro "$1" "$probe" 2>/dev/null || return 1
    held=false
    [ ! -d "$probe/$folder" ] || held=true
    umount "$probe"
    $held
}
stick_wanted="Put in the USB stick (any FAT stick with a folder 73KV)."

# Before the stick is looked for: the CD out of the drive.
first_steps() {
    clear
    say "73KV boot CD: everything it needs is in memory now."
    say
    say "Take the CD out of the drive: that drive is the one to be flashed."
    say "Put in the USB stick that holds 73KV/FIRMWARE.BIN (any FAT stick with a"
    say "folder 73KV), then press Enter.   P: power off   B: reboot"
    while key; do
        leave_keys
        [ -n "$answer" ] || return 0
    done
    exit 0
}
