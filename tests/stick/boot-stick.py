#!/usr/bin/env python3
"""Boots a copy of the stick image in QEMU as a USB stick, the whole boot
path from the PC's firmware on, and drives the menu and 73KV with keys on
the PC's keyboard. The screen is read from outside the guest: on a BIOS PC
the VGA text memory (characters and colours), on a UEFI PC a screen dump
whose 8x16 cells are matched against the kernel's own console font. After
the power-off, the stick's files are read with mtools, and a run's trace is
replayed on this host's simulated PC.

Usage: boot-stick.py SCENARIO IMAGE WORK_DIR FIRMWARE KERNEL64 CD FLOPPY SIM_73KV
  SCENARIO: bios (a Pentium II of 16 MiB), uefi (OVMF), no_firmware (BIOS, a
  stick without FIRMWARE.BIN), second_stick (BIOS, a second stick plugged
  in at the menu), small_bios and small_uefi (too little memory:
  the boot loader's message, read on the BIOS PC's screen and on the UEFI
  firmware's serial console), no_cmov (a Pentium), cd and cd_small (the boot
  CD), floppy_uhci, floppy_small and floppy_no_stick (the boot floppy); FIRMWARE: the file copied
  to the stick; KERNEL64: the x86-64 kernel the UEFI PC boots, whose font
  is read; CD: the boot CD image, booted in QEMU's IDE CD-ROM drive, which
  is also the drive that 73KV finds; FLOPPY: the boot floppy image;
  SIM_73KV: the simulated PC's 73KV, which replays a run's trace.
"""

import hashlib
import json
import lzma
import os
import shutil
import socket
import subprocess
import sys
import time

PROMPT = "Please Choice 0,1,2,3 to "  # flash, read or verify
QEMU_CD = "3 : IDE #2 Slave  :  QEMU    QEMU DVD-ROM"
NOT_FOUND = "The stick's partition (label 73KV-STICK) was not found: nothing is run."
TAKE_THE_CD_OUT = "Take the CD out of the drive: that drive is the one to be flashed."
CD_STILL_IN = "The CD is still in the drive"
TOO_LITTLE_MEMORY = "73KV: this PC has too little memory."
# The BIOS PCs' media start in QEMU with 15 MiB, the least the README
# gives: they boot here with 16, a PC's memory modules, and a MiB below the
# least they say that it is too little.
BIOS_MEMORY_MIB = 16
SMALL_MEMORY_MIB = 14
PARTITION = "@@1M"  # the FAT partition's offset, as mtools takes it
TITLE = "CDROM Firmware Upgrade Program"
TITLE_ATTRIBUTE = 0x1E  # yellow on blue, as the program draws its title
FAIL_ATTRIBUTE = 0x8C  # blinking light red on black
FAIL_NO_BLINK_ATTRIBUTE = 0x4F  # white on red, where the screen cannot blink
SMALL = "this PC has too little memory to start the stick."
VGA_COLOURS = [  # the VGA palette, for telling colours in a screen dump
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
    (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
    (255, 85, 255), (255, 255, 85), (255, 255, 255)]

failures = []


def fail(text):
    print("FAILED:", text)
    failures.append(text)


class Qmp:
    """QEMU's machine protocol on a Unix socket."""

    def __init__(self, path, deadline):
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(path)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)
        self.file = self.sock.makefile("rw")
        self.file.readline()
        self.command("qmp_capabilities")

    def command(self, name, **arguments):
        self.file.write(json.dumps({"execute": name, "arguments": arguments}) + "\n")
        self.file.flush()
        while True:
            line = self.file.readline()
            if not line:
                raise EOFError("QEMU closed its machine protocol")
            reply = json.loads(line)
            if "error" in reply:
                raise RuntimeError(f"{name}: {reply['error']}")
            if "return" in reply:
                return reply["return"]

    def key(self, keys):
        """keys: one key's code, or codes pressed together, as in ctrl-c."""
        self.command("send-key", keys=[{"type": "qcode", "data": qcode} for qcode in keys.split("-")])


class TextScreen:
    """The 80x25 text screen in the VGA memory at 0xB8000."""

    def __init__(self, qmp, work):
        self.qmp, self.dump = qmp, os.path.join(work, "vga-text.bin")

    def read(self):
        self.qmp.command("pmemsave", val=0xB8000, size=80 * 25 * 2, filename=self.dump)
        with open(self.dump, "rb") as file:
            memory = file.read()
        self.cells = [[(chr(memory[i]), memory[i + 1]) for i in range(row * 160, row * 160 + 160, 2)]
                      for row in range(25)]
        return ["".join(c for c, _ in row) for row in self.cells]

    def attribute_of(self, text):
        """The VGA attribute (blink, background, foreground) of the first
        character of text."""
        for row in self.cells:
            line = "".join(c for c, _ in row)
            if text in line:
                return row[line.index(text)][1]
        return None


class FrameScreen:
    """The frame-buffer console in a screen dump, cell by cell."""

    def __init__(self, qmp, work, kernel):
        self.qmp, self.dump = qmp, os.path.join(work, "screen.ppm")
        self.glyphs = console_font(kernel)

    def read(self):
        self.qmp.command("screendump", filename=self.dump)
        with open(self.dump, "rb") as file:
            data = file.read()
        fields = data.split(maxsplit=4)
        width, height, pixels = int(fields[1]), int(fields[2]), fields[4]
        self.columns = width // 8
        self.cells = []
        lines = []
        for top in range(0, height - 15, 16):
            row, text = [], []
            for left in range(0, width - 7, 8):
                rows = [pixels[((top + y) * width + left) * 3:((top + y) * width + left + 8) * 3] for y in range(16)]
                if rows.count(rows[0][:3] * 8) == 16:  # one colour: a blank, as most cells are
                    row.append((" ", (tuple(rows[0][:3]),) * 2))
                    text.append(" ")
                    continue
                colours = [tuple(r[i:i + 3]) for r in rows for i in range(0, 24, 3)]
                background = max(set(colours), key=colours.count)
                bits = tuple(sum(0x80 >> x for x in range(8) if tuple(r[x * 3:x * 3 + 3]) != background) for r in rows)
                foreground = next((c for c in colours if c != background), background)
                char = self.glyphs.get(bits, "?") if any(bits) else " "
                row.append((char, (foreground, background)))
                text.append(char)
            self.cells.append(row)
            lines.append("".join(text))
        return lines

    def attribute_of(self, text):
        """The colours of the first character of text as a VGA attribute; a
        frame buffer does not blink."""
        for row in self.cells:
            line = "".join(c for c, _ in row)
            if text in line:
                colours = row[line.index(text)][1]
                if all(rgb in VGA_COLOURS for rgb in colours):
                    return VGA_COLOURS.index(colours[1]) << 4 | VGA_COLOURS.index(colours[0])
        return None


class SerialScreen:
    """What the UEFI firmware's console sends to the serial port, as lines."""

    def __init__(self, path):
        self.path = path

    def read(self):
        with open(self.path, "rb") as file:
            return file.read().decode("ascii", "replace").replace("\r", "\n").split("\n")


def console_font(kernel):
    """The kernel's built-in 8x16 console font, found in the kernel itself by
    the bitmap of its letter A: {bitmap: character} for printable ASCII."""
    with open(kernel, "rb") as file:
        data = file.read()
    start = data.find(b"\xfd7zXZ\x00")
    image = lzma.LZMADecompressor(format=lzma.FORMAT_XZ).decompress(data[start:])
    letter_a = bytes([0, 0, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0])
    at = image.find(letter_a)
    if at < 0:
        raise RuntimeError(f"no 8x16 console font in {kernel}")
    font = image[at - ord("A") * 16:at - ord("A") * 16 + 256 * 16]
    return {tuple(font[c * 16:c * 16 + 16]): chr(c) for c in range(32, 127)}


def mtools(*args):
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    return subprocess.run(args, env=env, check=True, capture_output=True, text=True).stdout


# What each scenario does at the prompt and what it must end with.
WRONG_DRIVE = {"key": "3", "screen": "Drive ID is wrong!", "status": 2, "model": "QEMU    QEMU DVD-ROM",
               "outcome": "Not flashed: wrong drive model or firmware version. Nothing was written."}
SCENARIOS = {
    # The run's trace, read off the stick, replays on this host.
    "bios": dict(WRONG_DRIVE, history="1 run: 0 passed, 0 failed, 1 stopped before any change", replay=True,
                 memory=BIOS_MEMORY_MIB),
    # Then Enter for a second run and Ctrl-C at its prompt: the frame buffer
    # cannot blink, and FAIL shows in white on red instead.
    # Left with Ctrl-Alt-Del, which restarts the PC as B does, the stick
    # unmounted first (QEMU ends at the restart).
    "uefi": dict(WRONG_DRIVE, then_abort=True, leave="ctrl-alt-delete"),
    # The read-only offer taken, then Ctrl-C at the prompt: the menu leaves
    # the program its stop requests.
    "no_firmware": {"key": "ctrl-c", "screen": "Abort by user!", "status": 241, "model": None,
                    "outcome": "Stopped before anything was written: the drive is as it was."},
    # A second stick with the label and another serial, plugged in at the
    # menu: Enter runs nothing, and the menu lists it beside the stick the
    # PC started from.
    "second_stick": {"status": None, "message": "Nothing is run: another stick is in",
                     "then": "beside the one this PC started from (serial 73C0-FFEE)"},
    # A stick whose partition has another label: nothing runs, nothing is written.
    "no_partition": {"status": None, "message": NOT_FOUND},
    # A stick with no room for a run's trace and backup: nothing runs.
    "full": {"status": None, "message": "The stick is full"},
    # The stick pulled out at the prompt: the run goes on, what it writes is lost.
    "pulled_out": dict(WRONG_DRIVE, status="lost"),
    # Below the memory the boot needs, the boot loader says so and stops.
    "small_bios": {"status": "stopped", "memory": SMALL_MEMORY_MIB, "message": SMALL},
    "small_uefi": {"status": "stopped", "memory": "256", "message": SMALL},
    # A processor without CMOV: /init's words, then Ctrl-Alt-Del restarts
    # the PC (QEMU ends at the restart).
    "no_cmov": {"status": "stopped", "memory": BIOS_MEMORY_MIB, "cpu": "pentium",
                "message": "73KV: this PC's processor has no CMOV instruction", "restart": "ctrl-alt-delete"},
    # The boot CD on a Pentium II with 16 MiB; Enter with the CD still in
    # starts nothing, then the CD is taken out at the menu's request and a
    # FAT stick of another label plugged in on UHCI only then: the menu
    # waits for it.
    "cd": dict(WRONG_DRIVE, memory=BIOS_MEMORY_MIB),
    # Too little memory: the words on the screen, nothing run.
    "cd_small": {"status": None, "memory": SMALL_MEMORY_MIB, "message": TOO_LITTLE_MEMORY,
                 "then": "Take the CD out and switch the PC off, or press Enter to start again."},
    # The boot floppy, whose GRUB starts the kernel from the stick on a USB
    # 1.1 controller; too little memory seen through GRUB's other driver,
    # OHCI, and no GRUB error above the words; no stick, and Enter, which
    # the screen names, restarts the PC.
    "floppy_uhci": dict(WRONG_DRIVE, memory=BIOS_MEMORY_MIB, controller="piix3-usb-uhci"),
    "floppy_small": {"status": None, "memory": SMALL_MEMORY_MIB, "controller": "pci-ohci", "message": TOO_LITTLE_MEMORY,
                     "then": "to start it again.", "absent": "error: variable `prefix' isn't set."},
    "floppy_no_stick": {"status": "stopped", "memory": BIOS_MEMORY_MIB, "controller": "pci-ohci", "stick": False,
                        "message": "press Enter to start again.", "restart": "ret"},
}


def main():
    scenario, image, work, firmware, kernel64 = sys.argv[1:6]
    cd = sys.argv[6] if scenario.startswith("cd") else None
    floppy = sys.argv[7] if scenario.startswith("floppy") else None
    sim = sys.argv[8]
    expected = SCENARIOS[scenario]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    stick = os.path.join(work, "stick.img")
    shutil.copyfile(image, stick)
    if scenario != "no_firmware":
        # Any letter case is found.
        mtools("mcopy", "-i", stick + PARTITION, firmware, "::/73KV/Firmware.bin")
    if scenario in ("no_partition", "cd"):
        mtools("mlabel", "-i", stick + PARTITION, "::OTHER")
    if scenario == "no_partition":
        # The menu's first look for the stick cut to 2 s from 20: none is there to be found.
        config = os.path.join(work, "syslinux.cfg")
        with open(config, "w") as file:
            file.write(mtools("mtype", "-i", stick + PARTITION, "::/boot/syslinux/syslinux.cfg")
                       .replace("APPEND vga=", "APPEND STICK_LOOK_S=2 vga=", 1))
        mtools("mcopy", "-o", "-i", stick + PARTITION, config, "::/boot/syslinux/syslinux.cfg")
    if scenario == "full":
        listing = mtools("mdir", "-i", stick + PARTITION, "::/").splitlines()
        free = int(next(line for line in listing if "bytes free" in line).split("bytes")[0].replace(" ", ""))
        filler = os.path.join(work, "FILLER.BIN")
        with open(filler, "wb") as file:
            file.truncate(free - 128 * 1024)
        mtools("mcopy", "-i", stick + PARTITION, filler, "::/FILLER.BIN")

    second = os.path.join(work, "second.img")
    if scenario == "second_stick":
        shutil.copyfile(image, second)
        mtools("mlabel", "-i", second + PARTITION, "-N", "11112222", "::73KV-STICK")
    qmp_path = os.path.join(work, "qmp.sock")
    qemu = ["qemu-system-x86_64", "-machine", "pc,accel=tcg", "-m", "256", "-nodefaults", "-vga", "std",
            "-display", "none", "-no-reboot", "-qmp", f"unix:{qmp_path},server=on,wait=off",
            "-drive", f"if=none,id=stick,format=raw,file={stick}"]
    if not cd:
        qemu += ["-device", "ide-cd,bus=ide.1,unit=1,ver=73KV"]
    if cd:
        qemu += ["-cpu", "pentium2",
                 "-drive", f"if=none,id=cd,media=cdrom,format=raw,readonly=on,file={cd}",
                 "-device", "ide-cd,id=cd-drive,bus=ide.1,unit=1,drive=cd,ver=73KV,bootindex=0",
                 "-device", "piix3-usb-uhci,id=usb"]
    elif floppy:
        qemu += ["-cpu", "pentium2", "-boot", "a",
                 "-drive", f"if=floppy,format=raw,readonly=on,file={floppy}",
                 "-device", f"{expected['controller']},id=usb"]
        if expected.get("stick", True):
            qemu += ["-device", "usb-storage,id=stick-device,bus=usb.0,drive=stick"]
    elif scenario.endswith("uefi"):
        vars_copy = os.path.join(work, "OVMF_VARS.fd")
        shutil.copyfile("/usr/share/OVMF/OVMF_VARS_4M.fd", vars_copy)
        qemu += ["-cpu", "qemu64", "-m", "512",
                 "-drive", "if=pflash,format=raw,unit=0,readonly=on,file=/usr/share/OVMF/OVMF_CODE_4M.fd",
                 "-drive", f"if=pflash,format=raw,unit=1,file={vars_copy}",
                 "-device", "qemu-xhci,id=usb", "-device", "usb-storage,id=stick-device,bus=usb.0,drive=stick,bootindex=0",
                 "-serial", "file:" + os.path.join(work, "serial.log")]
    else:
        # A processor without the 64-bit mode, and the stick on EHCI.
        qemu += ["-cpu", expected.get("cpu", "pentium2"), "-device", "usb-ehci,id=usb",
                 "-device", "usb-storage,id=stick-device,bus=usb.0,drive=stick,bootindex=0"]
    if scenario == "second_stick":
        qemu += ["-drive", f"if=none,id=second,format=raw,file={second}"]
    if "memory" in expected:
        qemu += ["-m", str(expected["memory"])]
    started = time.monotonic()
    # Words that end a boot come within seconds of power-on.
    deadline = started + (60 if expected["status"] == "stopped" else 240)
    log = open(os.path.join(work, "qemu.log"), "w")
    program_screen = []  # the program's screen at the prompt and at the run's end
    process = subprocess.Popen(qemu, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    try:
        qmp = Qmp(qmp_path, deadline)
        if scenario == "small_uefi":
            screen = SerialScreen(os.path.join(work, "serial.log"))
        elif scenario == "uefi":
            screen = FrameScreen(qmp, work, kernel64)
        else:
            screen = TextScreen(qmp, work)
        lines = []

        def wait_for(text, count=1):
            nonlocal lines
            while time.monotonic() < deadline and process.poll() is None:
                lines = screen.read()
                if sum(line.count(text) for line in lines) >= count:
                    return True
                time.sleep(0.5)
            fail(f"the screen never showed: {text}")
            return False

        def expect(text):
            if not any(text in line for line in lines):
                fail(f"the screen does not show: {text}")

        if expected["status"] == "stopped":
            if wait_for(expected["message"]):
                print(f"{scenario}: the message after {time.monotonic() - started:.1f} s")
                if "restart" in expected:
                    qmp.key(expected["restart"])
                    try:
                        process.wait(20)
                    except subprocess.TimeoutExpired:
                        fail(f"{expected['restart']} did not restart the PC")
            return finish(lines)
        if scenario == "second_stick" and wait_for("Flashing starts"):
            qmp.key("esc")
            wait_for("P: power off")
            qmp.command("device_add", driver="usb-storage", id="second-stick", bus="usb.0", drive="second")
            time.sleep(4)  # found by the kernel
            qmp.key("ret")
        if expected["status"] is None:
            if wait_for(expected["message"]) and wait_for(expected.get("then", "P: power off")):
                if scenario == "no_partition":
                    expect("Looking for the stick on the USB ports (up to 2 s)")
                if "absent" in expected and any(expected["absent"] in line for line in lines):
                    fail(f"the screen shows: {expected['absent']}")
                if cd or floppy:
                    print(f"{scenario}: the message after {time.monotonic() - started:.1f} s")
                    process.kill()
                else:
                    qmp.key("p")
        if scenario == "cd" and wait_for(TAKE_THE_CD_OUT):
            print(f"{scenario}: the menu asks for the CD after {time.monotonic() - started:.1f} s")
            # Enter with the CD still in: the menu asks the drive, says so
            # and goes no further.
            qmp.key("ret")
            if wait_for(CD_STILL_IN):
                print(f"{scenario}: the CD still in is told after {time.monotonic() - started:.1f} s")
            qmp.command("eject", id="cd-drive", force=True)
            qmp.key("ret")
            time.sleep(2)
            qmp.command("device_add", driver="usb-storage", id="stick-device", bus="usb.0", drive="stick")
        if scenario == "no_firmware":
            if wait_for("P: power off"):
                expect("No firmware file: copy it to 73KV/FIRMWARE.BIN on the stick on another PC.")
                expect("Enter: read a drive only, into 73KV/BACKUP/ (the drive is not written)")
                qmp.key("ret")
        if expected["status"] is not None and wait_for(PROMPT):
            print(f"{scenario}: the prompt after {time.monotonic() - started:.1f} s")
            program_screen += lines
            expect("Check IDE #1 Master")
            expect(QEMU_CD)
            for absent in ("0 : IDE #1 Master :  Doesn't exist", "1 : IDE #1 Slave  :  Doesn't exist",
                           "2 : IDE #2 Master :  Doesn't exist"):
                expect(absent)
            if scenario == "uefi" and screen.columns != 80:
                fail(f"the UEFI PC's screen is {screen.columns} columns wide, not 80")
            if screen.attribute_of(TITLE) != TITLE_ATTRIBUTE:
                fail(f"the title is not yellow on blue: attribute {screen.attribute_of(TITLE)}")
            if expected["status"] == "lost":
                qmp.command("device_del", id="stick-device")
                time.sleep(2)
            qmp.key(expected["key"])
        if expected["status"] is not None and wait_for(expected["screen"]) and wait_for("P: power off"):
            program_screen += lines
            expect(expected["outcome"])
            if expected["status"] == "lost":
                expect("The stick was pulled out during the run: put it back before the next one.")
                wait_for(NOT_FOUND)
            expect(QEMU_CD)  # the program's screen stays readable above the menu
            if scenario == "no_firmware":
                if screen.attribute_of("F A I L") != FAIL_ATTRIBUTE:
                    fail(f"FAIL does not blink in light red: attribute {screen.attribute_of('F A I L')}")
            if expected.get("then_abort"):
                qmp.key("ret")
                # The menu clears the screen before 73KV starts: a Ctrl-C
                # sent before the new prompt would reach the menu.
                while time.monotonic() < deadline and any(expected["outcome"] in line for line in screen.read()):
                    time.sleep(0.2)
                if wait_for(PROMPT):
                    qmp.key("ctrl-c")
                if wait_for("Abort by user!") and wait_for("P: power off"):
                    if screen.attribute_of("F A I L") != FAIL_NO_BLINK_ATTRIBUTE:
                        fail(f"FAIL is not white on red: attribute {screen.attribute_of('F A I L')}")
            if "history" in expected:
                qmp.key("h")
                if wait_for("Press a key for the menu."):
                    expect(expected["history"])
                    qmp.key("ret")
                    wait_for("P: power off")
            qmp.key(expected.get("leave", "p"))
        process.wait(max(1, deadline - time.monotonic()))
        print(f"{scenario}: powered off after {time.monotonic() - started:.1f} s")
    except (subprocess.TimeoutExpired, OSError, RuntimeError, EOFError) as error:
        fail(f"the guest did not run to its power-off: {error}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    if process.returncode != 0 and not ((cd or floppy) and expected["status"] is None):
        fail(f"QEMU ended with status {process.returncode}")

    # What the run left on the stick.
    files = mtools("mdir", "-b", "-i", stick + PARTITION, "::/73KV/").split()
    if expected["status"] is None:
        if any(file.endswith("LOG.JSONL") for file in files):
            fail("a boot that ran nothing left a record on the stick")
    else:
        if expected["status"] != "lost":
            check_record(stick, expected)
            check_traces(stick, work, expected, sim, program_screen)
    check_file_system(stick, work, pulled_out=expected["status"] == "lost")
    backups = mtools("mdir", "-b", "-i", stick + PARTITION, "::/73KV/BACKUP/").split()
    if backups:
        fail(f"a run that wrote nothing left files in 73KV/BACKUP/: {backups}")

    return finish(lines)


def finish(lines):
    if failures:
        print("---- the screen ----")
        print("\n".join(lines))
        return 1
    print(f"{sys.argv[1]}: passed")
    return 0


def check_file_system(stick, work, pulled_out):
    """The stick's file system is sound and each record on it whole; after a
    power-off from the menu it was unmounted, so its dirty bit is clear."""
    partition = os.path.join(work, "partition.img")
    with open(stick, "rb") as source, open(partition, "wb") as target:
        source.seek(1024 * 1024)
        shutil.copyfileobj(source, target)
    check = subprocess.run(["fsck.fat", "-n", partition], capture_output=True, text=True)
    # Pulled out while mounted: the dirty bit, and nothing else, is set.
    harmless = ("fsck.fat ", "Leaving filesystem unchanged", partition)
    if pulled_out:
        harmless += ("Dirty bit is set", " Automatically removing dirty bit")
    faults = [line for line in check.stdout.splitlines() if line and not line.startswith(harmless)]
    if check.returncode not in (0, 1) or faults:
        fail(f"the stick's file system is not sound: {check.stdout}")
    try:
        for line in mtools("mtype", "-i", stick + PARTITION, "::/73KV/LOG.JSONL").splitlines():
            json.loads(line)
    except subprocess.CalledProcessError:
        pass  # no record reached the stick
    except json.JSONDecodeError as error:
        fail(f"a half-written record on the stick: {error}")


def check_traces(stick, work, expected, sim, program_screen):
    """One trace in 73KV/TRACE/ for each run, none of which passed, and none
    in TRACE/PASSED/; replayed, the first gives the run's status and the
    program's screen as the stick's PC showed it."""
    listed = mtools("mdir", "-b", "-i", stick + PARTITION, "::/73KV/TRACE/").split()
    traces = sorted(name for name in listed if name.endswith(".TRC"))
    passed = [name for name in mtools("mdir", "-b", "-i", stick + PARTITION, "::/73KV/TRACE/PASSED/").split()
              if name.endswith(".TRC")]
    runs = 2 if expected.get("then_abort") else 1
    if len(traces) != runs or passed:
        fail(f"not one trace for each of the {runs} runs, none passed: {traces}, passed: {passed}")
        return
    if not expected.get("replay"):
        return
    trace = os.path.join(work, "run.TRC")
    mtools("mcopy", "-n", "-i", stick + PARTITION, traces[0], trace)
    end = next(r for r in map(json.loads, mtools("mtype", "-i", stick + PARTITION, "::/73KV/LOG.JSONL").splitlines())
               if r.get("record") == "end")
    with open(trace, "rb") as file:
        sha256 = hashlib.sha256(file.read()).hexdigest()
    if (end.get("trace") or {}).get("sha256") != sha256 or end["trace"].get("path") != traces[0][2:].lstrip("/"):
        fail(f"the end record does not name the trace {traces[0]} ({sha256}): {end.get('trace')}")
    replay = subprocess.run([sim, "--sim-replay", trace], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=60)
    if replay.returncode != expected["status"]:
        fail(f"the replay ended with status {replay.returncode}, not {expected['status']}: {replay.stderr}")
    markers = (TITLE, "Check IDE #", " : IDE #", PROMPT, expected["screen"])
    key_lines = [line.strip() for line in replay.stdout.splitlines() if any(m in line for m in markers)]
    if len(key_lines) < 11:  # the title, four checks, four positions, the prompt, the outcome
        fail(f"the replay's screen lacks the run's key lines: {replay.stdout}")
    for line in key_lines:
        if not any(line in shown for shown in program_screen):
            fail(f"the replay shows a line the stick's PC did not: {line!r}")


def check_record(stick, expected):
    """The service record on the stick: this boot's run, the first of two
    where a second was stopped."""
    try:
        record = mtools("mtype", "-i", stick + PARTITION, "::/73KV/LOG.JSONL")
        ends = [r for r in map(json.loads, record.splitlines()) if r.get("record") == "end"]
        runs = 2 if expected.get("then_abort") else 1
        if len(ends) != runs:
            fail(f"the record holds {len(ends)} end records, not {runs}")
        else:
            end = ends[0]
            model = (end.get("drive") or {}).get("model")
            if expected["model"] and (model or "").strip() != expected["model"]:
                fail(f"the end record's drive is not QEMU's: {end.get('drive')}")
            if end.get("outcome", {}).get("status") != expected["status"]:
                fail(f"the end record's exit status is not {expected['status']}: {end.get('outcome')}")
            if runs == 2 and ends[1].get("outcome", {}).get("status") != 241:
                fail(f"the second run's end record is not the stop's, status 241: {ends[1].get('outcome')}")
    except (subprocess.CalledProcessError, json.JSONDecodeError) as error:
        fail(f"no readable record on the stick: {error}")


if __name__ == "__main__":
    sys.exit(main())
