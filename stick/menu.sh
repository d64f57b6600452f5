#!/bin/sh
# The stick's menu on the PC's screen: finds the stick's partition by its
# label, mounts it, runs 73KV with the firmware file in 73KV/ and, after
# each run, offers the next one on single keys. Every file on the stick is
# written by 73KV itself, each in its own safe way; this script writes none.
# It only moves the trace of a run that passed into TRACE/PASSED/, and
# deletes those traces, oldest first, when a run needs room.
#
# MENU_ROOT, for the tests only: the folder that stands for the system's /
# (its dev, sys, proc and tmp, and the mount point), with stand-ins.sh, the
# functions that stand for the commands that act on the system.

label=73KV-STICK
root=${MENU_ROOT:-}
[ -z "$root" ] || . "$root/stand-ins.sh"
stick=$root/stick
mounts=$root/proc/mounts
folder=73KV  # on the stick; 73KV runs in the stick's top folder
log=$folder/LOG.JSONL
traces=$folder/TRACE
passed=$traces/PASSED  # traces of runs that passed: the ones that make room
esc=$(printf '\033')
device=
serial=
firmware=
start=true       # the stick found at the start: flashing starts by itself
running=false    # 73KV in front: stop requests are its own
stop=false       # Ctrl-C or Ctrl-\ outside a run, until a key is read
restart=false    # Ctrl-Alt-Del at the menu
unflashed=false  # the last upgrade changed the drive and did not pass
confirm=         # the key P or B that was asked for again
# The boot CD's start-up holds its own forms of these three: which FAT
# partition is the stick, what to ask for when there is none, and what
# comes before the first look for it.
is_stick() { [ "$fat_label" = "$label" ]; }
stick_wanted="Put the stick back in (the one this PC started from)."
first_steps() { :; }
[ ! -f "$root/lib/stick/cd.sh" ] || . "$root/lib/stick/cd.sh"

# Handlers, not "ignore": 73KV would keep an ignored Ctrl-C ignored. init
# turns Ctrl-Alt-Del into a termination request to this process group.
trap 'stop=true' INT QUIT
trap '$running || restart=true' TERM

say() { printf '%s\n' "$*"; }

# key [SECONDS]: one key as the terminal sends it, in $answer: the letter in
# capitals, '' for Enter, ESC, SEQUENCE for any other key that sends an
# escape sequence, STOP for Ctrl-C or Ctrl-\, RESTART for Ctrl-Alt-Del, NONE when
# SECONDS passed without a key. Fails at the end of the input.
key() {
    answer=
    byte=
    if $restart || $stop; then
        :
    elif [ -n "$1" ]; then
        IFS= read -r -s -n 1 -t "$1" byte
    else
        IFS= read -r -s -n 1 byte
    fi
    got=$?
    if [ $got -ne 0 ]; then
        # A timed read says no more than this; an untimed one ends only so.
        [ -n "$1" ] || $restart || $stop || return 1
        answer=NONE
    elif [ "$byte" = "$esc" ]; then
        escape_sequence
    else
        answer=$(printf '%s' "$byte" | tr a-z A-Z)
    fi
    # A request that came meanwhile, also while the key was told (its
    # command substitution ends with an empty answer then), wins.
    if $restart; then
        restart=false
        answer=RESTART
    elif $stop; then
        stop=false
        answer=STOP
    fi
    return 0
}

# The rest of a sequence after its ESC, which the terminal sends in one go:
# ESC [ parameters final, ESC [ [ letter (the console's F1 to F5), ESC O
# letter, or ESC and one more byte (Alt and a key).
escape_sequence() {
    answer=ESC
    sequence=
    while [ ${#sequence} -lt 16 ]; do
        byte=
        IFS= read -r -s -n 1 -t 0.1 byte || break
        sequence=$sequence$byte
        answer=SEQUENCE
        case $sequence in
            '[' | '[[' | O) ;;
            '[['? | O?) break ;;
            '['*[0-9\;]) ;;
            *) break ;;
        esac
    done
}

# Keys typed before a run are not the program's: they would answer its prompt.
flush_input() {
    n=0
    while [ $n -lt 256 ] && IFS= read -r -s -n 1 -t 0.01 byte; do
        n=$((n + 1))
    done
}

# boot_sector DEVICE: the FAT boot sector's volume serial, dirty bit (bit 0
# of the state byte, set by the kernel while the volume is mounted) and
# label in $fat_serial, $fat_dirty and $fat_label; fails for anything else.
boot_sector() {
    fields=$(od -An -v -tu1 -N 512 "$1" 2>/dev/null | awk '
        { for (i = 1; i <= NF; i++) b[n++] = $i }
        END {
            if (n < 512 || b[510] != 85 || b[511] != 170) exit 1
            at = b[22] + b[23] == 0 ? 64 : 36  # no 16-bit FAT size: FAT32
            if (b[at + 2] != 41) exit 1        # no serial and label fields
            for (i = at + 7; i < at + 18; i++) name = name sprintf("%c", b[i] >= 32 && b[i] < 127 ? b[i] : 63)
            sub(/ +$/, "", name)
            gsub(/ /, "?", name)
            printf "%02X%02X-%02X%02X %d %s\n", b[at + 6], b[at + 5], b[at + 4], b[at + 3], b[at + 1] % 2, name
        }') || return 1
    read -r fat_serial fat_dirty fat_label <<EOF
$fields
EOF
}

# The partitions whose boot sector carries the stick's label: how many in
# $found, a line for each in $listing, the last one's device, serial and
# dirty bit in $device, $serial and $dirty.
scan() {
    found=0
    listing=
    for entry in "$root"/sys/class/block/*; do
        [ -e "$entry/partition" ] || continue
        name=${entry##*/}
        boot_sector "$root/dev/$name" && is_stick "$root/dev/$name" || continue
        found=$((found + 1))
        device=$root/dev/$name serial=$fat_serial dirty=$fat_dirty
        listing="$listing  /dev/$name: $(($(cat "$entry/size") / 2048)) MiB, serial $fat_serial
"
    done
}

mounted() { [ -n "$device" ] && [ -e "$device" ] && grep -q " $stick " "$mounts"; }

read_only() { awk -v at="$stick" '$2 == at && $4 ~ /^ro(,|$)/ { found = 1 } END { exit !found }' "$mounts"; }

# An earlier menu's mount (its shell ended) would make this one's fail.
release_mount() {
    grep -q " $stick " "$mounts" 2>/dev/null || return 0
    sync
    umount "$stick" 2>/dev/null || umount -l "$stick" 2>/dev/null
}

# find_stick TRIES: mounts the one partition with the stick's label, looking
# TRIES times, half a second apart; fails when there is none, or more.
find_stick() {
    mounted && return 0
    [ -z "$device" ] || umount -l "$stick" 2>/dev/null
    device=
    tries=0
    until scan; [ $found -eq 1 ]; do
        tries=$((tries + 1))
        [ $found -eq 0 ] && [ $tries -lt "$1" ] || return 1
        sleep 0.5
    done
    mkdir -p "$stick"
    if ! mount -t vfat -o flush,noatime "$device" "$stick"; then
        device=
        return 1
    fi
    mkdir -p "$stick/$folder/BACKUP" "$stick/$passed" 2>/dev/null
    return 0
}

# No stick, or more than one: nothing runs until there is one again.
lost() {
    say
    if [ $found -gt 1 ]; then
        say "$found partitions carry the label $label: nothing is run while it is unclear"
        say "which one is the stick. Pull out every stick but the one this PC started from:"
        printf '%s' "$listing"
    else
        say "The stick's partition (label $label) was not found: nothing is run."
        say "$stick_wanted"
    fi
    say "P: power off   B: reboot"
    while key 0.5; do
        leave_keys
        scan
        [ $found -ne 1 ] || return 0
    done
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
    sum=$(od -An -v -tu1 "$stick/$firmware" | awk '{ for (i = 1; i <= NF; i++) s += $i } END { printf "%04X", s % 65536 }')
    say "Firmware: $firmware, $size bytes, check sum $sum"
    say "SHA-256:  $(sha256sum "$stick/$firmware" | cut -d' ' -f1)"
}

# A run's new files, named by the date, the time and a counter that neither
# a backup nor a trace has: the backup in 73KV/BACKUP/, the trace in 73KV/TRACE/.
new_run() {
    stamp=$(date +%Y%m%d-%H%M%S)
    n=1
    while [ -e "$stick/$folder/BACKUP/$stamp-$n.BIN" ] || [ -e "$stick/$traces/$stamp-$n.TRC" ] ||
        [ -e "$stick/$passed/$stamp-$n.TRC" ]; do
        n=$((n + 1))
    done
    backup=$folder/BACKUP/$stamp-$n.BIN
    trace=$traces/$stamp-$n.TRC
}

# The oldest trace in TRACE/PASSED/ by its name (date, time, counter), in $oldest.
oldest_passed() {
    oldest=$(for file in "$stick/$passed"/*-*-*.TRC; do
        [ -f "$file" ] && printf '%s\n' "${file##*/}"
    done | sort -t- -k1,1 -k2,2 -k3,3n | head -n 1)
    [ -n "$oldest" ]
}

# A run needs room for its trace (a whole upgrade's is up to about 1.1 MiB),
# a 64 KiB backup and some lines of record. The traces of runs that passed
# make room, oldest first; the others and the backups are never deleted.
need=1536
room_enough() {
    while free=$(df -k "$stick" | awk 'NR == 2 { print $4 }'); [ "${free:-0}" -lt $need ]; do
        oldest_passed && rm "$stick/$passed/$oldest" 2>/dev/null || break
    done
    [ "${free:-0}" -ge $need ] && return 0
    say "The stick is full (${free:-0} KiB free): 73KV needs $need KiB for a run's trace,"
    say "backup and record. Make room on another PC (copy the old backups and the"
    say "traces in 73KV/TRACE/ off), then go on."
    return 1
}

# What the stick and its firmware file allow, in $offer: flash, read (no
# firmware file, or one that cannot be written), or none (a read-only stick).
assess() {
    size=0
    if read_only; then
        offer=none
    elif ! find_firmware; then
        offer=read
    else
        size=$(stat -c %s "$stick/$firmware")
        [ "$size" -ge 1 ] && [ "$size" -le 65536 ] && offer=flash || offer=read
    fi
}

show_menu() {
    say
    if [ "$dirty" = 1 ]; then
        say "The stick was not taken out properly last time (its file system is marked as"
        say "in use): files written then may be damaged. Check it on another PC soon."
    fi
    case $offer in
        none)
            say "The stick is write-protected (read-only): 73KV can save no backup and no"
            say "record on it, so nothing is run. Unlock it (its switch): E, then put it back."
            say "H: history   E: take the stick out   P: power off   B: reboot"
            ;;
        read)
            if [ -z "$firmware" ]; then
                say "No firmware file: copy it to 73KV/FIRMWARE.BIN on the stick on another PC."
            else
                say "The firmware file $firmware holds $size bytes, not 1 to 65536:"
                say "it is not a firmware file. Copy the right one over it on another PC."
            fi
            say "Enter: read a drive only, into 73KV/BACKUP/ (the drive is not written)"
            say "H: history   E: take the stick out   P: power off   B: reboot"
            ;;
        flash)
            show_firmware
            say "Enter: flash (another drive)   R: read only   V: verify   H: history"
            say "E: take the stick out   P: power off   B: reboot"
            ;;
    esac
}

# The flash a few seconds after the start, unless Esc or a stop request.
flash_soon() {
    show_firmware
    say "Flashing starts in 3 s, with a backup to 73KV/BACKUP/ (Enter: now, Esc: menu)"
    for second in 1 2 3; do
        key 1 || exit 0
        case $answer in
            '') break ;;
            ESC | STOP) return 1 ;;
            RESTART)
                restart=true  # taken at the menu
                return 1
                ;;
        esac
    done
    flash
}

# The statuses with which a run leaves the drive as it was.
unchanged() {
    case $1 in
        1 | 2 | 3 | 4 | 5 | 64 | 240 | 241 | 242 | 244 | 248 | 249 | 250 | 251 | 252 | 253) return 0 ;;
    esac
    return 1
}

# outcome TASK STATUS: what the run did, in a line or two.
outcome() {
    if [ "$2" -gt 128 ] && [ "$2" -le 192 ]; then
        signal=$(kill -l $(($2 - 128)))
        case $signal in
            ILL | TRAP | ABRT | BUS | FPE | SEGV | SYS) say "73KV crashed (signal $signal)." ;;
            *) say "73KV was killed (signal $signal)." ;;
        esac
        [ "$1" = flash ] && say "The drive may be only partly written: do not switch the PC off; run again." ||
            say "Nothing was written to the drive: it is as it was."
        return
    fi
    case $1:$2 in
        flash:0) say "PASS: the drive holds the firmware now." ;;
        read:0) say "PASS: the drive's firmware is saved in $backup." ;;
        verify:0) say "PASS: the drive holds the firmware file's bytes." ;;
        flash:2) say "Not flashed: wrong drive model or firmware version. Nothing was written." ;;
        read:2) say "Not read: wrong drive model or firmware version." ;;
        verify:2) say "Not verified: wrong drive model or firmware version." ;;
        *:1) say "73KV refused its own file name." ;;
        *:3) say "73KV could not start here (status 3): the kernel refused port access, as a"
            say "kernel locked down under Secure Boot does: turn Secure Boot off in the set-up." ;;
        *:4) say "73KV could not start here (status 4): this PC's processor is not an x86 one." ;;
        *:5) say "73KV could not start here (status 5): it cannot check which kernel drivers hold"
            say "the IDE channels (/proc/ioports unreadable)." ;;
        *:64) say "73KV refused its command line (status 64)." ;;
        *:240) say "No CD-ROM drive at that position. Nothing was written." ;;
        *:241) say "Stopped before anything was written: the drive is as it was." ;;
        *:251) say "FAIL: a file could not be written: the stick is full or was pulled out." ;;
        verify:245) say "FAIL: the drive's firmware differs from the firmware file (status 245)." ;;
        read:* | verify:*) say "FAIL (status $2): nothing was written to the drive: it is as it was." ;;
        *) if unchanged "$2"; then
                say "FAIL (status $2) before the drive was changed: it is as it was."
            else
                say "FAIL (status $2): read the note above; do not switch the PC off yet."
            fi ;;
    esac
}

# Before each run: the stick is there and writable.
usable() {
    if ! mounted; then
        say "The stick is not there: put it back in."
        return 1
    fi
    if read_only; then
        say "The stick is read-only now: nothing is run."
        return 1
    fi
}

# run TASK OPTION...: 73KV in the stick's top folder, then the file system synced.
run() {
    task=$1
    shift
    # The stick's volume serial, for the service record.
    set -- "$@" --trace "$trace" --stick "$serial"
    flush_input
    clear
    running=true
    (cd "$stick" && exec 73KV "$@")
    status=$?
    running=false
    stop=false  # the program's
    # Of a run that did not pass, the trace is what shows why: it stays.
    [ $status -ne 0 ] || mv "$stick/$trace" "$stick/$passed/" 2>/dev/null
    sync
    if ! mounted; then
        say
        say "The stick was pulled out during the run: put it back before the next one."
    fi
    say
    outcome "$task" $status
    case $task:$status in
        flash:0 | verify:0) unflashed=false ;;
        flash:*) unchanged $status || unflashed=true ;;
    esac
}

flash() {
    usable && room_enough || return 1
    new_run
    run flash --image "$firmware" --backup "$backup" --log "$log"
}

read_drive() {
    usable && room_enough || return 1
    new_run
    run read --read "$backup" --log "$log"
}

verify() {
    usable && room_enough || return 1
    new_run
    run verify --verify --image "$firmware" --log "$log"
}

history() {
    clear
    (cd "$stick" && 73KV --history "$log") | more
    say "Press a key for the menu."
    key || exit 0
    [ "$answer" != RESTART ] || restart=true
}

# leave poweroff|reboot KEY: after a run that left the drive without working
# firmware, only when KEY comes twice.
leave() {
    if $unflashed && [ "$confirm" != "$2" ]; then
        confirm=$2
        say
        say "The drive is not flashed: the last run changed it and did not pass, so it may"
        say "hold no working firmware. Run again (Enter); press $2 again to $1 anyway."
        return 1
    fi
    clear
    say "Writing everything to the stick ..."
    sync
    umount "$stick" 2>/dev/null
    say "The stick can be pulled out."
    "$1" -f
}

# P, B and Ctrl-Alt-Del, on every screen.
leave_keys() {
    [ "$answer" != RESTART ] || answer=B
    [ "$answer" = "$confirm" ] || confirm=
    case $answer in
        P) leave poweroff P ;;
        B) leave reboot B ;;
    esac
}

# The stick unmounted, for taking it out with the PC on; back when it is in again.
eject() {
    say
    say "Writing everything to the stick ..."
    sync
    if ! umount "$stick"; then
        say "The stick could not be unmounted: do not pull it out."
        return 1
    fi
    say "The stick can be pulled out now. Put it back in to go on."
    say "P: power off   B: reboot"
    gone=false
    while key 0.5; do
        leave_keys
        scan
        if [ $found -eq 0 ]; then
            gone=true
        elif $gone; then
            return 0
        fi
    done
}

# The menu of the mounted stick, until the stick is to be found again.
menu() {
    assess
    # A stick with a warning shows it first.
    if $start && [ $offer = flash ] && [ "$dirty" != 1 ] && room_enough; then
        flash_soon
    fi
    start=false
    mounted || return 0
    show_menu
    while key || exit 0; do
        leave_keys
        case $offer:$answer in
            flash:) flash ;;
            read: | flash:R | read:R) read_drive ;;
            flash:V) verify ;;
            *:H) history ;;
            *:E)
                eject
                return 0
                ;;
            *) continue ;;
        esac
        mounted || return 0
        show_menu
    done
}

# Keys typed while the menu is busy between two key reads are not echoed
# onto the screen either; 73KV sets and puts back the terminal's modes itself.
stty -echo 2>/dev/null
release_mount
echo $$ >"$root/tmp/stick-menu.pid"
first_steps
clear
say "73KV USB stick: looking for the stick's partition ($label) ..."
tries=40
while :; do
    if find_stick $tries; then
        menu
    else
        start=false
        lost
    fi
    tries=1
done
