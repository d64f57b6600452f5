#!/bin/bash
# Boots the QEMU guest once for one scenario and checks what the real-PC
# 73KV did on QEMU's emulated PC: a PIIX IDE controller with a hard disk at
# IDE #1 master and an ATAPI CD-ROM drive (revision 73KV) at IDE #2 slave;
# for channels, a Q35 PC with such a drive on its AHCI controller and on two
# ISA IDE channels no system description names (0x1E8,0x3EE and, where a
# PCI card's ports would be, 0xD000,0xD00E). Keys go in through the serial
# console, each only once the position prompt has appeared.
#
# Usage: run-scenario.sh SCENARIO INITRAMFS GUEST_DIR WORK_DIR [SIM_73KV]
#   SCENARIO: cd, empty, esc, ctrl_c, driver or channels; or bench, which runs the
#   port-access benchmark in the guest and shows what it measured
#   SIM_73KV: for cd, the simulated PC's 73KV, which replays the run's trace
#   (WORK_DIR/qemu-cd.trace) against every access it made
set -uo pipefail

scenario=$1 initramfs=$2 guest=$3 work=$4 sim=${5:-}
prompt='Please Choice 0,1,2,3 to flash or press ESC to abort : '
esc=$'\e'

case $scenario in
    cd) keys=(3) ;;
    empty) keys=(1) ;;
    esc) keys=("$esc") ;;
    ctrl_c) keys=($'\003') ;;
    driver) keys=("$esc" 3) ;;
    channels) keys=(0 4 6 "$esc") ;;
    bench) keys=() ;;
    *) echo "run-scenario.sh: no scenario $scenario" >&2; exit 2 ;;
esac

if ! command -v qemu-system-x86_64 >/dev/null; then
    echo "run-scenario.sh: no qemu-system-x86_64: run tests/qemu/install-deps.sh as root first" >&2
    exit 1
fi
# The PC: the PIIX board with its two drives, or the Q35 one of channels.
machine=pc
devices=(-blockdev driver=null-co,node-name=disk,size=67108864,read-zeroes=on
    -device ide-hd,drive=disk,bus=ide.0,unit=0 -device ide-cd,bus=ide.1,unit=1,ver=73KV)
if [ "$scenario" = channels ]; then
    machine=q35
    devices=(-device ide-cd,bus=ide.0,ver=73KV
        -device isa-ide,id=isa1,iobase=0x1e8,iobase2=0x3ee,irq=11 -device ide-cd,bus=isa1.0,unit=0,ver=73KV
        -device isa-ide,id=isa2,iobase=0xd000,iobase2=0xd00e,irq=10 -device ide-cd,bus=isa2.0,unit=0,ver=73KV)
    # The position prompt lists the keys of every channel.
    prompt='to flash or press ESC to abort : '
fi

mkdir -p "$work"
serial=$work/serial.log trace=$work/ide-commands.log keysIn=$work/keys
rm -f "$serial" "$trace" "$keysIn"
mkfifo "$keysIn"

# QEMU's trace of every command written to an IDE command register.
# no_timer_check: under software emulation on a busy host the kernel's early
# check that the timer's interrupts reach the IO-APIC can see none in its
# short wait, and the kernel then panics before anything of ours has run
# (seen once in eight runs of the whole test command, two cores each).
timeout 300 qemu-system-x86_64 -machine $machine,accel=tcg -nodefaults -display none -m 256 -no-reboot \
    -kernel "$guest/kernel" -initrd "$initramfs" \
    -append "console=ttyS0 quiet edd=off no_timer_check panic=-1 flasher_scenario=$scenario" \
    -serial stdio \
    "${devices[@]}" \
    -trace "enable=ide_exec_cmd,file=$trace" \
    <"$keysIn" >"$serial" 2>&1 &
qemuPid=$!
exec 3>"$keysIn"

# Waits until text has appeared count times on the serial console.
deadline=$((SECONDS + 240))
wait_for() {
    local text=$1 count=$2
    until [ "$(grep -aoF -- "$text" "$serial" | wc -l)" -ge "$count" ]; do
        if ! kill -0 "$qemuPid" 2>/dev/null || ((SECONDS > deadline)); then
            return 1
        fi
        sleep 0.1
    done
}

failures=0
fail() {
    echo "FAILED ($scenario): $*"
    failures=$((failures + 1))
}

for ((i = 0; i < ${#keys[@]}; ++i)); do
    if ! wait_for "$prompt" $((i + 1)); then
        fail "prompt $((i + 1)) never appeared"
        break
    fi
    printf '%s' "${keys[i]}" >&3
done
wait_for "@@DONE" 1 || fail "the guest did not finish"
exec 3>&-
wait "$qemuPid"
qemuStatus=$?
[ "$qemuStatus" = 0 ] || fail "QEMU ended with status $qemuStatus"

# The serial log as text: no colour sequences, no carriage returns.
plain=$(sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' "$serial")

# What one run wrote, from its start to the end of its standard error.
run_text() { awk -v label="$1" '$0 == "@@RUN " label {on = 1} on {print} $0 == "@@END " label {on = 0}' <<<"$plain"; }

expect_in() {  # LABEL TEXT
    run_text "$1" | grep -qF -- "$2" || fail "run $1 does not show: $2"
}
expect_not_in() {  # LABEL TEXT
    ! run_text "$1" | grep -qF -- "$2" || fail "run $1 shows: $2"
}
# A run that ends with the status it should was not killed by a fault: an
# access to any port outside those that ioperm granted (port 0x61 and each
# channel's command block and control port; a held channel's among them)
# would have been one, SIGSEGV, status 139.
expect_exit() {  # LABEL STATUS
    run_text "$1" | grep -qx "@@EXIT $1 $2" || fail "run $1 did not end with status $2: $(run_text "$1" | grep '^@@EXIT')"
}
expect_terminal_restored() {  # LABEL
    run_text "$1" | grep -qx "@@TTY $1 restored" || fail "run $1 left the terminal changed"
}
expect_lines_in_order() {  # LABEL LINE...
    local label=$1 missing
    shift
    missing=$(run_text "$label" | LINES_WANTED="$(printf '%s\n' "$@")" awk '
        BEGIN { n = split(ENVIRON["LINES_WANTED"], want, "\n"); i = 1 }
        i <= n && $0 == want[i] { i++ }
        END { if (i <= n) print want[i] }')
    [ -z "$missing" ] || fail "run $label does not show, in its place, the line '$missing'"
}
expect_probe_and_list() {  # LABEL "MODEL OR Doesn't exist " x4 (positions 0 to 3)
    local label=$1
    expect_lines_in_order "$label" "Check IDE #2 Slave   " "Check IDE #2 Master  " "Check IDE #1 Slave   " \
        "Check IDE #1 Master  " "0 : IDE #1 Master :  $2" "1 : IDE #1 Slave  :  $3" "2 : IDE #2 Master :  $4" \
        "3 : IDE #2 Slave  :  $5"
}
# QEMU's CD-ROM drive is not the drive this flasher is for: no vendor
# command may ever reach it, nor any other device.
expect_no_vendor_commands() {
    ! grep -qE 'cmd 0x8[01]$' "$trace" || fail "a vendor flash-mode command reached a device: $(grep -E 'cmd 0x8[01]$' "$trace" | head -n 3)"
}

# The trace the main run wrote, sent as base64 on the console, replayed on
# the simulated PC: the same dialogue, screen and status without QEMU.
expect_trace_replays() {
    awk '$0 == "@@TRACE END" {on = 0} on {print} $0 == "@@TRACE" {on = 1}' <<<"$plain" |
        base64 -d >"$work/qemu-cd.trace" || fail "the run's trace did not come through the console"
    [ -n "$sim" ] || return 0
    local replay
    replay=$("$sim" --sim-replay "$work/qemu-cd.trace" 2>&1 </dev/null)
    local status=$?
    [ "$status" = 2 ] || fail "the replay of the run's trace ended with status $status: $replay"
    grep -qF "Drive ID is wrong!" <<<"$replay" || fail "the replay of the run's trace does not show: Drive ID is wrong!"
}

qemuCd="QEMU    QEMU DVD-ROM    "  # vendor and product, as the list shows a model
absent="Doesn't exist "
case $scenario in
    cd)
        expect_exit nobody 3
        expect_in nobody "Run it as root, for example: sudo ./73KV"
        expect_probe_and_list main "$absent" "$absent" "$absent" "$qemuCd"
        expect_in main "${prompt}3"
        expect_in main "Drive ID is wrong!"
        expect_not_in main "FAIL"
        expect_exit main 2
        expect_terminal_restored main
        expect_trace_replays
        ;;
    empty)
        expect_in main "Error Selection"
        expect_exit main 240
        expect_terminal_restored main
        ;;
    esc | ctrl_c)
        expect_probe_and_list main "$absent" "$absent" "$absent" "$qemuCd"
        expect_in main "Abort by user!"
        expect_exit main 241
        expect_terminal_restored main
        ;;
    driver)
        notice1="73KV: IDE #1 is in use by the kernel driver ata_piix"
        notice2="73KV: IDE #2 is in use by the kernel driver ata_piix"
        # On standard error before the screen is set up, and again after the run.
        [ "$(run_text held | grep -cxF -- "$notice1")" = 2 ] || fail "run held does not tell twice: $notice1"
        [ "$(run_text held | grep -cxF -- "$notice2")" = 2 ] || fail "run held does not tell twice: $notice2"
        expect_in held "echo 0000:00:01.1 > /sys/bus/pci/devices/0000:00:01.1/driver/unbind"
        expect_probe_and_list held "$absent" "$absent" "$absent" "$absent"
        expect_exit held 241
        expect_terminal_restored held
        expect_not_in released "is in use by the kernel driver"
        expect_probe_and_list released "$absent" "$absent" "$absent" "$qemuCd"
        expect_in released "Drive ID is wrong!"
        expect_exit released 2
        expect_terminal_restored released
        ;;
    channels)
        # Nothing on the legacy pair, nothing probed unasked: the words of a
        # drive out of reach, after the run.
        expect_probe_and_list legacy "$absent" "$absent" "$absent" "$absent"
        expect_in legacy "Error Selection"
        expect_exit legacy 240
        expect_in legacy "  a SATA controller (AHCI) (PCI 00:1f.2)"
        expect_in legacy "set the SATA mode to IDE"
        expect_in legacy "A drive behind a SATA or USB adapter cannot be flashed"
        expect_terminal_restored legacy
        for label in isa1 isa2; do
            expect_lines_in_order $label "Check 0xD000 Slave   " "Check 0xD000 Master  " "Check 0x1E8  Slave   " \
                "Check 0x1E8  Master  " "Check IDE #1 Master  " "0 : IDE #1 Master :  $absent" \
                "4 : 0x1E8  Master :  $qemuCd" "5 : 0x1E8  Slave  :  $absent" "6 : 0xD000 Master :  $qemuCd" \
                "7 : 0xD000 Slave  :  $absent"
            expect_in $label "Drive ID is wrong!"
            expect_exit $label 2
            expect_not_in $label "SATA mode"
            expect_terminal_restored $label
        done
        expect_in isa1 "Please Choice 0,1,2,3,4,5,6,7 to flash or press ESC to abort : 4"
        expect_in isa2 "Please Choice 0,1,2,3,4,5,6,7 to flash or press ESC to abort : 6"
        expect_exit serial 64
        expect_in serial "serial holds one"
        expect_not_in serial "Check IDE"
        expect_in silent "73KV: nothing answers at the channel 0x250,0x25E"
        expect_lines_in_order silent "4 : 0x250  Master :  $absent" "5 : 0x250  Slave  :  $absent"
        expect_exit silent 241
        ;;
    bench)
        expect_exit bench 0
        expect_in bench "SeamIn8"
        expect_not_in bench "skipped"
        run_text bench
        ;;
esac
expect_no_vendor_commands

if ((failures)); then
    echo "---- serial console ($serial) ----"
    echo "$plain"
    exit 1
fi
echo "$scenario: passed"
