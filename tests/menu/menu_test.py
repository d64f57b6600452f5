#!/usr/bin/env python3
"""The stick's menu on this host (see stick_pc.py): keys as a terminal sends
them, stop requests, the stick's checks, the firmware file's, and what the
menu says after each run.

Usage: menu_test.py GROUP, one of the functions named in GROUPS.
"""

import os
import signal
import sys
import time

from stick_pc import MENU_END, STAMP, Pc

failures = []


def check(condition, text):
    if not condition:
        print("FAILED:", text)
        failures.append(text)


def case(function):
    """Each case on a PC of its own; a failure ends the case, not the group."""
    def run(*args):
        pc = Pc()
        try:
            function(pc, *args)
        except AssertionError as error:
            check(False, f"{function.__name__}{args}: {error}")
        finally:
            pc.stop()
    run.__name__ = function.__name__
    return run


def at_menu(pc, **stick):
    pc.stick(**stick)
    pc.start()
    pc.skip_notice()


def nothing_between(pc, keys, text):
    """keys do nothing: H's history comes right after them, with no menu
    drawn again, no run and no power-off."""
    time.sleep(0.1)  # the menu at its read: a key before it would be echoed
    before = pc.calls()
    pc.send(keys)
    time.sleep(0.2)  # an escape sequence's end is waited for a tenth of a second
    pc.send(b"h")
    shown = pc.wait_for("HISTORY OF THE RUNS")
    check(shown.strip() == "[clear]\r\nHISTORY OF THE RUNS", f"{text} drew: {shown!r}")
    check(pc.calls() == before + ["73KV --history 73KV/LOG.JSONL"], f"{text} ran: {pc.calls()[len(before):]}")
    pc.wait_for("Press a key for the menu.")
    pc.send(b"\r")
    pc.wait_for(MENU_END)


# Keys as the console and xterm send them: arrows, F keys, the keypad with
# Num Lock off, Pause, Alt and a letter.
SEQUENCES = {
    "Down": b"\x1b[B", "Pause": b"\x1b[P", "F2 (console)": b"\x1b[[B", "F2 (xterm)": b"\x1bOQ",
    "F5 (console)": b"\x1b[[E", "Page Down": b"\x1b[6~", "shifted F5": b"\x1b[15;2~", "Alt-B": b"\x1bb",
    "keypad 2": b"\x1bOr",
}


@case
def keys_that_send_sequences(pc):
    at_menu(pc)
    for name, keys in SEQUENCES.items():
        nothing_between(pc, keys, name)
    nothing_between(pc, b"x", "an unlisted key")
    nothing_between(pc, b"\x1b", "Esc")


@case
def stop_requests_at_the_menu(pc):
    at_menu(pc)
    nothing_between(pc, b"\x03", "Ctrl-C")
    nothing_between(pc, b"\x1c", "Ctrl-\\")


@case
def quit_alone(pc):
    at_menu(pc)
    nothing_between(pc, b"\x1c", "Ctrl-\\")


def ctrl_alt_del(pc):
    """As init passes it on: a termination request to the menu's group."""
    os.killpg(pc.pid, signal.SIGTERM)


@case
def ctrl_alt_del_at_the_menu(pc):
    at_menu(pc)
    ctrl_alt_del(pc)
    pc.wait_for("The stick can be pulled out.")
    pc.called("reboot -f")
    calls = pc.calls()
    check(calls[-3:] == ["sync", f"umount {pc.root}/stick", "reboot -f"], f"Ctrl-Alt-Del: {calls}")


@case
def ctrl_alt_del_during_a_run(pc):
    at_menu(pc)
    pc.set("status", "wait")
    pc.send(b"\r")
    pc.wait_for("73KV is waiting")
    ctrl_alt_del(pc)
    pc.wait_for("PASS: the drive holds the firmware now.")
    pc.wait_for(MENU_END)
    nothing_between(pc, b"", "the run's end")
    check("73KV held a stop request" in pc.calls(), "the program had no stop request")
    check(not any(call.startswith("reboot") for call in pc.calls()), "the PC was restarted after the run")


@case
def ctrl_alt_del_at_the_notice(pc):
    pc.stick()
    pc.start()
    pc.wait_for("Flashing starts")
    ctrl_alt_del(pc)
    pc.wait_for("The stick can be pulled out.")
    check(pc.called("reboot -f") and pc.runs() == [], f"Ctrl-Alt-Del at the notice: {pc.calls()}")


# (status of the run, whether P and B are asked for twice after it)
LEAVING = [("246", True), ("247", True), ("signal KILL", True), ("2", False), ("241", False), ("0", False)]


@case
def leaving_after_a_run(pc, status, twice):
    at_menu(pc)
    pc.set("status", status)
    pc.send(b"\r")
    pc.wait_for(MENU_END)
    for key, command in ((b"p", "poweroff -f"), (b"B", "reboot -f")):
        pc.send(key)
        if twice:
            pc.wait_for(f"The drive is not flashed")
            pc.wait_for(f"press {key.decode().upper()} again")
            check(not any(call.startswith(command) for call in pc.calls()), f"{command} at once after {status}")
            pc.send(key)
        pc.wait_for("The stick can be pulled out.")
        check(pc.called(command), f"{key} after status {status}: {pc.calls()[-3:]}")


@case
def leaving_asks_for_the_same_key(pc):
    at_menu(pc)
    pc.set("status", "246")
    pc.send(b"\r")
    pc.wait_for(MENU_END)
    pc.send(b"p")
    pc.wait_for("press P again")
    pc.send(b"b")
    pc.wait_for("press B again")
    pc.send(b"x")
    pc.send(b"b")
    pc.wait_for("press B again")
    check(not any(call.startswith(("reboot", "poweroff")) for call in pc.calls()), f"left: {pc.calls()}")


@case
def read_runs_never_ask(pc):
    at_menu(pc)
    pc.set("status", "246")
    pc.send(b"r")
    pc.wait_for(MENU_END)
    pc.send(b"p")
    pc.wait_for("The stick can be pulled out.")


@case
def notice_back_to_the_menu(pc, key, name):
    pc.stick()
    pc.start()
    pc.wait_for("Flashing starts")
    pc.send(key)
    pc.wait_for(MENU_END)
    nothing_between(pc, b"\x03", f"after {name} at the notice")
    check(pc.runs() == [], f"{name} at the notice ran: {pc.runs()}")


@case
def stop_before_the_notice(pc):
    pc.stick()
    pc.set("hold")
    pc.start()
    while not any(call.startswith("mount ") for call in pc.calls()):
        time.sleep(0.02)
    pc.send(b"\x03")
    time.sleep(0.1)
    pc.set("go")
    shown = pc.wait_for(MENU_END)
    check("Enter: flash (another drive)" in shown, shown)
    nothing_between(pc, b"", "after Ctrl-C before the notice")
    check(pc.runs() == [], f"Ctrl-C before the notice ran: {pc.runs()}")


@case
def notice_enter_and_typed_keys(pc):
    pc.stick()
    pc.start()
    pc.wait_for("Flashing starts")
    started = time.monotonic()
    pc.send(b"\r3\x1b")  # what follows Enter would answer the program's prompt
    pc.wait_for("73KV ends with 0")
    check(time.monotonic() - started < 2.5, "Enter at the notice did not start the run at once")
    check(len(pc.runs()) == 1 and "--image 73KV/Firmware.bin" in pc.runs()[0], f"runs: {pc.runs()}")
    check(not any(call.startswith("73KV was typed") for call in pc.calls()), f"keys reached 73KV: {pc.calls()}")


@case
def notice_runs_by_itself(pc):
    pc.stick()
    pc.start()
    pc.wait_for("Flashing starts")
    pc.wait_for("73KV ends with 0", 5)
    check(pc.runs() == [f"73KV --image 73KV/Firmware.bin --backup 73KV/BACKUP/{STAMP}-1.BIN --log 73KV/LOG.JSONL"
                        f" --trace 73KV/TRACE/{STAMP}-1.TRC --stick 73C0-FFEE"], f"runs: {pc.runs()}")


@case
def every_run_names_the_stick(pc):
    at_menu(pc, serial=0x1A2B3C4D)
    for key in (b"\r", b"r", b"v"):
        pc.send(key)
        pc.wait_for("73KV ends with")
        pc.wait_for(MENU_END)
    runs = pc.runs()
    check(len(runs) == 3 and all(run.endswith(" --stick 1A2B-3C4D") for run in runs), f"runs: {runs}")
    check(runs[2] == f"73KV --verify --image 73KV/Firmware.bin --log 73KV/LOG.JSONL --trace 73KV/TRACE/{STAMP}-3.TRC"
          " --stick 1A2B-3C4D", runs[2])


@case
def two_sticks(pc):
    pc.stick("sdb1", serial=0x73C0FFEE, mib=47)
    pc.stick("sdc1", serial=0x11112222, mib=3800)
    pc.start()
    shown = pc.wait_for(MENU_END)
    check("2 partitions carry the label 73KV-STICK" in shown, shown)
    check("/dev/sdb1: 47 MiB, serial 73C0-FFEE" in shown and "/dev/sdc1: 3800 MiB, serial 1111-2222" in shown, shown)
    pc.send(b"\rrv")
    time.sleep(0.5)
    check(pc.calls() == [], f"with two sticks: {pc.calls()}")
    pc.pull("sdc1")
    shown = pc.wait_for(MENU_END)
    check("Firmware: 73KV/Firmware.bin" in shown and "Flashing starts" not in shown, shown)
    nothing_between(pc, b"", "the stick's return")
    pc.send(b"\r")
    pc.wait_for("73KV ends with 0")
    check(pc.runs()[-1].endswith("--stick 73C0-FFEE"), pc.runs()[-1])


@case
def pulled_out_at_the_menu(pc, key):
    at_menu(pc)
    pc.pull()
    pc.send(key)
    pc.wait_for("The stick's partition (label 73KV-STICK) was not found: nothing is run.")
    pc.wait_for(MENU_END)
    pc.send(b"\r")
    time.sleep(0.2)
    pc.put_back()
    shown = pc.wait_for(MENU_END)
    check("Firmware: 73KV/Firmware.bin" in shown and "Flashing starts" not in shown, shown)
    nothing_between(pc, b"", "the stick's return")
    check(pc.runs() == [], f"a run without the stick or after its return: {pc.runs()}")


@case
def earlier_mount_released(pc):
    pc.stick()
    with open(os.path.join(pc.root, "proc", "mounts"), "w") as file:
        file.write(f"{pc.root}/dev/sdb1 {pc.root}/stick vfat rw 0 0\n")
    pc.start()
    pc.wait_for("Flashing starts")
    check(pc.calls()[:2] == ["sync", f"umount {pc.root}/stick"], f"the start: {pc.calls()}")


@case
def read_only_stick(pc):
    pc.stick(read_only=True)
    pc.start()
    shown = pc.wait_for(MENU_END)
    check("The stick is write-protected (read-only)" in shown, shown)
    pc.send(b"\rrv")
    nothing_between(pc, b"", "a read-only stick's run keys")


# (FAT32, whether its dirty bit is set)
DIRTY = [(False, True), (True, True), (True, False)]


@case
def dirty_stick(pc, fat32, dirty):
    pc.stick(fat32=fat32, dirty=dirty)
    pc.start()
    shown = pc.wait_for(MENU_END if dirty else "Flashing starts")
    warned = "The stick was not taken out properly last time" in shown
    check(warned == dirty, f"FAT32 {fat32}, dirty {dirty}: {shown}")
    check(("Flashing starts" in shown) != dirty, f"the notice on a stick dirty {dirty}: {shown}")


@case
def eject(pc):
    at_menu(pc)
    pc.send(b"e")
    pc.wait_for("The stick can be pulled out now.")
    check(pc.calls()[-2:] == ["sync", f"umount {pc.root}/stick"], f"E: {pc.calls()}")
    pc.wait_for(MENU_END)
    time.sleep(0.6)
    check(pc.calls()[-1] == f"umount {pc.root}/stick", f"mounted again before it was pulled out: {pc.calls()}")
    pc.pull()
    time.sleep(0.6)
    pc.put_back()
    shown = pc.wait_for(MENU_END)
    check("Firmware: 73KV/Firmware.bin" in shown and "Flashing starts" not in shown, shown)
    check(pc.calls()[-1].startswith("mount "), f"not mounted again: {pc.calls()}")
    nothing_between(pc, b"", "the stick's return")
    check(pc.runs() == [], f"the stick's return ran: {pc.runs()}")


# (the firmware file's size, whether it can be flashed)
SIZES = [(0, False), (65537, False), (1, True), (65536, True)]


@case
def firmware_size(pc, size, right):
    pc.stick(firmware=b"\xff" * size)
    pc.start()
    if right:
        pc.wait_for(f"Firmware: 73KV/Firmware.bin, {size} bytes")
        pc.wait_for("Flashing starts")
        return
    shown = pc.wait_for(MENU_END)
    check(f"The firmware file 73KV/Firmware.bin holds {size} bytes, not 1 to 65536" in shown, shown)
    check("Flashing starts" not in shown and "V: verify" not in shown, shown)
    nothing_between(pc, b"v", f"V with {size} bytes")
    pc.send(b"\r")
    pc.wait_for(MENU_END)
    check(pc.runs() == [f"73KV --read 73KV/BACKUP/{STAMP}-1.BIN --log 73KV/LOG.JSONL --trace 73KV/TRACE/{STAMP}-1.TRC"
                        " --stick 73C0-FFEE"],
          f"Enter with {size} bytes: {pc.runs()}")


@case
def backups_counted(pc):
    at_menu(pc)
    for key, number in ((b"r", 1), (b"\r", 2), (b"r", 3)):
        pc.send(key)
        pc.wait_for("73KV ends with 0")
        pc.wait_for(MENU_END)
        check(f"73KV/BACKUP/{STAMP}-{number}.BIN" in pc.runs()[-1], pc.runs()[-1])
    check(pc.backups() == [f"{STAMP}-{n}.BIN" for n in (1, 2, 3)], f"backups: {pc.backups()}")


@case
def stick_full(pc, key):
    at_menu(pc)
    pc.set("free", 1535)
    pc.send(key)
    pc.wait_for("The stick is full (1535 KiB free)")
    pc.wait_for(MENU_END)
    nothing_between(pc, b"", f"{key} on a full stick")


def trace_of(run):
    words = run.split()
    return words[words.index("--trace") + 1]


# (the key, the status of its run, whether it passed)
TRACED = [(b"\r", "0", True), (b"r", "0", True), (b"v", "0", True), (b"\r", "2", False), (b"r", "246", False),
          (b"v", "245", False), (b"\r", "246", False), (b"\r", "signal KILL", False), (b"r", "241", False)]


@case
def every_run_traced(pc):
    """Each run's trace is named as its backup is (a verify's by the counter
    too); a passed run's goes to TRACE/PASSED/, every other one stays."""
    at_menu(pc)
    for key, status, _ in TRACED:
        pc.set("status", status)
        pc.send(key)
        pc.wait_for(MENU_END)
    runs = pc.runs()
    check(len(runs) == len(TRACED), f"runs: {runs}")
    names = [f"{STAMP}-{n}.TRC" for n in range(1, len(TRACED) + 1)]
    check([trace_of(run) for run in runs] == [f"73KV/TRACE/{name}" for name in names], f"traces: {runs}")
    for run in runs:
        if "--backup" in run or "--read" in run:
            check(f"73KV/BACKUP/{trace_of(run)[11:-4]}.BIN" in run.split(), f"the backup's and the trace's names: {run}")
    kept = [name for name, (_, _, passed) in zip(names, TRACED) if not passed]
    check(pc.files("TRACE/PASSED") == [name for name in names if name not in kept], f"passed: {pc.files('TRACE/PASSED')}")
    check(pc.files("TRACE") == kept, f"kept: {pc.files('TRACE')}")


NEED = 1536  # KiB that a run needs free


@case
def room_from_passed_traces(pc):
    """Only the oldest passed run's trace goes, by date, time and counter
    (9 before 10); the failed runs' traces and the backups stay."""
    pc.stick()
    for name in ("20251201-100000-9", "20251201-100000-10", "20260101-090000-1"):
        pc.put(f"TRACE/PASSED/{name}.TRC", 600)
    pc.put("TRACE/20251130-080000-1.TRC", 300)
    pc.put("BACKUP/20251130-080000-1.BIN", 64)
    pc.set("size", 3 * 600 + 300 + 64 + NEED - 300)
    pc.start()
    pc.wait_for("Flashing starts")
    check(pc.files("TRACE/PASSED") == ["20251201-100000-10.TRC", "20260101-090000-1.TRC"],
          f"passed: {pc.files('TRACE/PASSED')}")
    check(pc.files("TRACE") == ["20251130-080000-1.TRC"], f"kept: {pc.files('TRACE')}")
    check(pc.backups() == ["20251130-080000-1.BIN"], f"backups: {pc.backups()}")


@case
def full_of_failed_traces(pc, key):
    """Every passed run's trace goes and that is not room enough: the stick
    is full, nothing else is deleted and nothing runs."""
    pc.stick()
    pc.put("TRACE/PASSED/20251201-100000-1.TRC", 100)
    for name in ("20251130-080000-1", "20251130-080000-2"):
        pc.put(f"TRACE/{name}.TRC", 700)
        pc.put(f"BACKUP/{name}.BIN", 64)
    pc.set("size", 100 + 2 * (700 + 64) + NEED - 500)
    pc.start()
    shown = pc.wait_for(MENU_END)
    check("The stick is full (" in shown and "Flashing starts" not in shown, shown)
    pc.send(key)
    shown = pc.wait_for(MENU_END)
    check("The stick is full (" in shown, f"{key}: {shown}")
    check(pc.runs() == [], f"runs on a full stick: {pc.runs()}")
    check(pc.files("TRACE/PASSED") == [], f"passed: {pc.files('TRACE/PASSED')}")
    check(pc.files("TRACE") == ["20251130-080000-1.TRC", "20251130-080000-2.TRC"], f"kept: {pc.files('TRACE')}")
    check(pc.backups() == ["20251130-080000-1.BIN", "20251130-080000-2.BIN"], f"backups: {pc.backups()}")


# (the key, the status, what the menu says after the run)
OUTCOMES = [
    (b"\r", "0", "PASS: the drive holds the firmware now."),
    (b"r", "0", f"PASS: the drive's firmware is saved in 73KV/BACKUP/{STAMP}-"),
    (b"v", "0", "PASS: the drive holds the firmware file's bytes."),
    (b"\r", "2", "Not flashed: wrong drive model or firmware version. Nothing was written."),
    (b"r", "2", "Not read: wrong drive model or firmware version."),
    (b"v", "2", "Not verified: wrong drive model or firmware version."),
    (b"v", "245", "FAIL: the drive's firmware differs from the firmware file (status 245)."),
    (b"r", "246", "FAIL (status 246): nothing was written to the drive"),
    (b"\r", "3", "the kernel refused port access, as a\r\nkernel locked down under Secure Boot does"),
    (b"\r", "4", "(status 4): this PC's processor is not an x86 one."),
    (b"r", "5", "cannot check which kernel drivers hold\r\nthe IDE channels"),
    (b"\r", "253", "FAIL (status 253) before the drive was changed: it is as it was."),
    (b"\r", "246", "FAIL (status 246): read the note above; do not switch the PC off yet."),
    (b"\r", "signal KILL", "73KV was killed (signal KILL).\r\nThe drive may be only partly written"),
    (b"\r", "signal SEGV", "73KV crashed (signal SEGV)."),
    (b"v", "signal TERM", "73KV was killed (signal TERM).\r\nNothing was written to the drive"),
]


@case
def outcomes(pc):
    at_menu(pc)
    for key, status, text in OUTCOMES:
        pc.set("status", status)
        pc.send(key)
        shown = pc.wait_for(MENU_END)
        check(text in shown, f"{key} with {status}: {shown}")
        check("read the note above" not in shown or status == "246", f"{key} with {status}: {shown}")


GROUPS = {
    "sequences": lambda: keys_that_send_sequences(),
    "stop_keys": lambda: (stop_requests_at_the_menu(), quit_alone()),
    "ctrl_alt_del": lambda: (ctrl_alt_del_at_the_menu(), ctrl_alt_del_during_a_run(), ctrl_alt_del_at_the_notice()),
    "leaving": lambda: ([leaving_after_a_run(*row) for row in LEAVING], leaving_asks_for_the_same_key(),
                        read_runs_never_ask()),
    "notice_stops": lambda: (notice_back_to_the_menu(b"\x1b", "Esc"), notice_back_to_the_menu(b"\x03", "Ctrl-C"),
                             stop_before_the_notice()),
    "notice_starts": lambda: (notice_enter_and_typed_keys(), notice_runs_by_itself()),
    "sticks": lambda: (every_run_names_the_stick(), two_sticks(), earlier_mount_released(), read_only_stick(),
                       [dirty_stick(*row) for row in DIRTY]),
    "pulled_out": lambda: [pulled_out_at_the_menu(key) for key in (b"\r", b"R", b"v")],
    "eject": lambda: eject(),
    "files": lambda: ([firmware_size(*row) for row in SIZES], backups_counted(),
                      [stick_full(key) for key in (b"r", b"\r", b"v")]),
    "traces": lambda: (every_run_traced(), room_from_passed_traces(), full_of_failed_traces(b"v")),
    "outcomes": lambda: outcomes(),
}

if __name__ == "__main__":
    GROUPS[sys.argv[1]]()
    print(f"{sys.argv[1]}: {len(failures)} failed" if failures else f"{sys.argv[1]}: passed")
    sys.exit(1 if failures else 0)
