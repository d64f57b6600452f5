#!/bin/sh
# The stick's menu on the PC's screen: finds the stick's partition by its
# label, mounts it, runs 73KV with the firmware file in 73KV/ and, after
# each run, offers the next one on single keys. Every file on the stick is
# written by 73KV itself, each in its own safe way; this script writes none.

label=73KV-STICK
stick=/stick
folder=73KV  # on the stick; 73KV runs in the stick's top folder
log=$folder/LOG.JSONL
device=
firmware=
stick_device() { findfs "LABEL=$label"; }
stick_wanted="Put the stick back in (the one this PC started from) and press Enter."
first_steps() { :; }
# The boot CD's start-up carries its own steps, which take these places.
[ ! -f /lib/stick/cd.sh ] || . /lib/stick/cd.sh

# A handler, not "ignore": 73KV would keep an ignored Ctrl-C ignored.
trap 'echo' INT QUIT

say() { printf '%s\n' "$*"; }

# One key press, in capitals; Enter gives an empty answer.
key() {
    answer=
    read -r -s -n 1 answer
    answer=$(printf '%s' "$answer" | tr a-z A-Z)
}

mounted() { [ -n "$device" ] && [ -b "$device" ] && grep -q " $stick " /proc/mounts; }

# Mounts the stick's partition, waiting for the stick to be found.
find_stick() {
    if mounted; then
        return 0
    fi
    [ -z "$device" ] || umount -l "$stick" 2>/dev/null
    device=
    tries=0
    until device=$(stick_device 2>/dev/null); do
        tries=$((tries + 1))
        [ $tries -lt 40 ] || return 1
        sleep 0.5
    done
    mkdir -p "$stick"
    if ! mount -t vfat -o flush,noatime "$device" "$stick"; then
        device=
        return 1
    fi
    mkdir -p "$stick/$folder/BACKUP" 2>/dev/null
    return 0
}

# FIRMWARE.BIN in the stick's 73KV folder, in any letter case.
find_firmware() {
    firmware=
    for file in "$stick/$folder"/*; do
        name=${file##*/}
        if [ -f "$file" ] && [ "$(printf '%s' "$name" | tr a-z A-Z)" = FIRMWARE.BIN ]; then
            firmware=$folder/$name
        fi
    done
    [ -n "$firmware" ]
}

# The firmware file's size, the 16-bit sum of its bytes (the check sum that
# 73KV shows at the end of a run) and its SHA-256.
show_firmware() {
    size=$(stat -c %s "$stick/$firmware")
    sum=$(od -An -v -tu1 "$stick/$firmware" | awk '{ for (i = 1; i <= NF; i++) s += $i } END { printf "%04X", s % 65536 }')
    say "Firmware: $firmware, $size bytes, check sum $sum"
    say "SHA-256:  $(sha256sum "$stick/$firmware" | cut -d' ' -f1)"
}

# A new file in 73KV/BACKUP/, named by the date, the time and a counter.
new_backup() {
    stamp=$(date +%Y%m%d-%H%M%S)
    n=1
    while [ -e "$stick/$folder/BACKUP/$stamp-$n.BIN" ]; do
        n=$((n + 1))
    done
    backup=$folder/BACKUP/$stamp-$n.BIN
}

# A backup and the record need room: a 64 KiB backup and some lines.
room_enough() {
    free=$(df -k "$stick" | awk 'NR == 2 { print $4 }')
    [ "${free:-0}" -ge 256 ] && return 0
    say "The stick is full (${free:-0} KiB free): 73KV needs 256 KiB for a backup and"
    say "its record. Make room on another PC (copy the old backups off), then go on."
    return 1
}

# What an exit status means, in one line.
outcome() {
    case $1 in
        0) say "PASS: the drive holds the firmware now, or its backup was saved." ;;
        1) say "73KV refused its own file name." ;;
        2) say "Not flashed: wrong drive model or firmware version. Nothing was written." ;;
        3 | 4 | 5) say "73KV could not start here (status $1): see its message above." ;;
        64) say "73KV refused its command line (status 64)." ;;
        240) say "No CD-ROM drive at that position. Nothing was written." ;;
        241) say "Stopped before anything was written: the drive is as it was." ;;
        251) say "FAIL: a file could not be written: the stick is full or was pulled out." ;;
        242 | 244 | 248 | 249 | 250 | 252 | 253)
            say "FAIL (status $1) before the drive was changed: it is as it was." ;;
        *) say "FAIL (status $1): read the note above; do not switch the PC off yet." ;;
    esac
}

# run OPTION...: 73KV in the stick's top folder, then the file system synced.
run() {
    clear
    (cd "$stick" && exec 73KV "$@")
    status=$?
    sync
    if ! mounted; then
        say
        say "The stick was pulled out during the run: put it back before the next one."
    fi
    say
    outcome $status
}

leave() {  # poweroff or reboot
    clear
    say "Writing everything to the stick ..."
    sync
    umount "$stick" 2>/dev/null
    say "The stick can be pulled out."
    "$1" -f
}

# The keys of every menu: H, P and B; the caller has handled the others.
common_keys() {
    case $answer in
        H)
            clear
            (cd "$stick" && 73KV --history "$log") | more
            say "Press a key for the menu."
            key
            ;;
        P) leave poweroff ;;
        B) leave reboot ;;
    esac
}

first_steps
clear
say "73KV USB stick: looking for the stick's partition ($label) ..."
first=true
while :; do
    if ! find_stick; then
        say
        say "The stick's partition (label $label) was not found: nothing is run."
        say "$stick_wanted"
        say "Enter: look again   P: power off   B: reboot"
        key
        case $answer in
            P) poweroff -f ;;
            B) reboot -f ;;
        esac
        continue
    fi
    if ! find_firmware; then
        say
        say "No firmware file: copy it to 73KV/FIRMWARE.BIN on the stick on another PC."
        say "Enter: read a drive only, into 73KV/BACKUP/ (the drive is not written)"
        say "H: history   P: power off   B: reboot"
        key
        case $answer in
            '' | R)
                if room_enough; then
                    new_backup
                    run --read "$backup" --log "$log"
                fi
                ;;
            *) common_keys ;;
        esac
        continue
    fi
    if $first; then
        first=false
        say
        show_firmware
        say "Flashing starts with a backup to 73KV/BACKUP/ ..."
        sleep 3
        answer=
    else
        say
        show_firmware
        say "Enter: flash (another drive)   R: read only   V: verify   H: history"
        say "P: power off   B: reboot"
        key
    fi
    case $answer in
        '')
            if room_enough; then
                new_backup
                run --image "$firmware" --backup "$backup" --log "$log"
            fi
            ;;
        R)
            if room_enough; then
                new_backup
                run --read "$backup" --log "$log"
            fi
            ;;
        V) run --verify --image "$firmware" --log "$log" ;;
        *) common_keys ;;
    esac
done
