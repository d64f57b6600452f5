"""A PC for the stick's menu on this host: stick/menu.sh under busybox sh on
a pseudo-terminal, with busybox's own applets and fakes of what touches the
system (mount, umount, df, sync, clear, poweroff, reboot, sleep, date, more
and 73KV) on its PATH, and a folder standing for the system's / in which
sticks are put in and pulled out.

busybox's shell runs its own applets before any command on the PATH: the
menu takes the fakes as functions from the root's stand-ins.sh.

A stick is a partition: dev/NAME holds its boot sector, dev/NAME.files its
files, which the fake mount links to the mount point; sys/class/block/NAME
tells the kernel's view. Each fake notes its command line in calls.
"""

import os
import pty
import select
import shutil
import signal
import struct
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MENU = os.path.join(HERE, "..", "..", "stick", "menu.sh")
BUSYBOX = shutil.which("busybox") or "/bin/busybox"
APPLETS = ["awk", "cat", "cut", "find", "grep", "head", "ln", "mkdir", "mv", "od", "rm", "rmdir", "sed", "sha256sum",
           "sort", "stat", "tr"]
STAMP = "20260131-142503"
MENU_END = "B: reboot"  # the last words of each screen that waits for a key

# What 73KV does is told by the file status: a number to exit with, "signal
# NAME" to end by, "wait" to wait for a stop request. A run makes its trace
# before anything else, and one that passed its backup, as the real one does.
FAKES = {
    "73KV": r"""
echo "73KV $*" >>"$CALLS"
if [ "$1" = --history ]; then echo "HISTORY OF THE RUNS"; exit 0; fi
pending=
while IFS= read -r -s -n 1 -t 0.05 byte; do pending=$pending$byte; done
[ -z "$pending" ] || echo "73KV was typed: $pending" >>"$CALLS"
option=
for word; do
    [ "$option" != --trace ] || echo "the trace of $*" >"$word"
    option=$word
done
how=$(cat "$FAKE/status" 2>/dev/null || echo 0)
case $how in
    wait)
        trap 'echo "73KV held a stop request" >>"$CALLS"; exit 0' TERM
        echo "73KV is waiting"
        n=0; while [ $n -lt 50 ]; do read -t 0.1 x; n=$((n + 1)); done
        exit 9 ;;
    signal*) kill -s ${how#signal } $$ ;;
esac
if [ "$how" = 0 ]; then
    while [ $# -gt 0 ]; do
        case $1 in --backup | --read) : >"$2" ;; esac
        shift
    done
fi
echo "73KV ends with $how"
exit $how
""",
    "mount": r"""
echo "mount $*" >>"$CALLS"
if [ -e "$FAKE/hold" ]; then  # until the test lets it go on
    trap '' INT
    n=0; while [ ! -e "$FAKE/go" ] && [ $n -lt 100 ]; do sleep 0.05; n=$((n + 1)); done
fi
eval device=\${$(($# - 1))} point=\${$#}
if grep -q " $point " "$MENU_ROOT/proc/mounts"; then echo "mount: $point: busy"; exit 1; fi
rmdir "$point" && ln -s "$device.files" "$point" || exit 1
options=rw; [ ! -e "$device.ro" ] || options=ro
echo "$device $point vfat $options,noatime 0 0" >>"$MENU_ROOT/proc/mounts"
""",
    "umount": r"""
echo "umount $*" >>"$CALLS"
for point; do :; done
grep -q " $point " "$MENU_ROOT/proc/mounts" || exit 1
grep -v " $point " "$MENU_ROOT/proc/mounts" >"$FAKE/mounts"; cat "$FAKE/mounts" >"$MENU_ROOT/proc/mounts"
[ ! -L "$point" ] || { rm "$point"; mkdir "$point"; }
""",
    "df": r"""
for point; do :; done
free=$(cat "$FAKE/free" 2>/dev/null || echo 30000)
if [ -e "$FAKE/size" ]; then  # what the stick's files leave of its size
    free=$(find "$point/" -type f -exec stat -c %s {} + | awk -v size=$(cat "$FAKE/size") '
        { used += $1 } END { print int(size - used / 1024) }')
fi
echo "Filesystem 1K-blocks Used Available Use% Mounted on"
echo "/dev/sdb1 48000 1000 $free 3% $point"
""",
    "date": 'echo ' + STAMP,
    "more": "cat",
    "clear": 'echo "[clear]"',
    "sleep": ":",
    "sync": 'echo sync >>"$CALLS"',
    "poweroff": 'echo "poweroff $*" >>"$CALLS"',
    "reboot": 'echo "reboot $*" >>"$CALLS"',
}


def boot_sector(label, serial, dirty=False, fat32=False):
    """A FAT16 or FAT32 boot sector with its extended fields."""
    sector = bytearray(512)
    sector[0:3] = b"\xeb\x3c\x90"
    sector[3:11] = b"MTOO4043"
    struct.pack_into("<HBHBH", sector, 11, 512, 4, 4, 2, 0 if fat32 else 512)
    if not fat32:
        struct.pack_into("<H", sector, 22, 48)  # sectors of one FAT
    at = 64 if fat32 else 36
    sector[at] = 0x80
    sector[at + 1] = 1 if dirty else 0
    sector[at + 2] = 0x29
    struct.pack_into("<I", sector, at + 3, serial)
    sector[at + 7:at + 18] = label.encode().ljust(11)
    sector[at + 18:at + 26] = b"FAT32   " if fat32 else b"FAT16   "
    sector[510:512] = b"\x55\xaa"
    return bytes(sector)


class Pc:
    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="stick-menu-")
        self.root = os.path.join(self.work, "root")
        self.fake = os.path.join(self.work, "fake")
        self.bin = os.path.join(self.work, "bin")
        for folder in ("dev", "sys/class/block", "proc", "tmp", "stick"):
            os.makedirs(os.path.join(self.root, folder))
        os.makedirs(self.fake)
        os.makedirs(self.bin)
        open(os.path.join(self.root, "proc", "mounts"), "w").close()
        for applet in APPLETS:
            os.symlink(BUSYBOX, os.path.join(self.bin, applet))
        for name, text in FAKES.items():
            path = os.path.join(self.bin, name)
            with open(path, "w") as file:
                file.write(f"#!{BUSYBOX} sh\n{text.strip()}\n")
            os.chmod(path, 0o755)
        # busybox's shell runs its own applets before any on the PATH.
        with open(os.path.join(self.root, "stand-ins.sh"), "w") as file:
            for name in (name for name in FAKES if name != "73KV"):
                file.write(f'{name}() {{ "{self.bin}/{name}" "$@"; }}\n')
        self.calls_file = os.path.join(self.work, "calls")
        open(self.calls_file, "w").close()
        self.pid = None
        self.output = b""
        self.seen = 0

    # The sticks.

    def stick(self, name="sdb1", label="73KV-STICK", serial=0x73C0FFEE, firmware=b"\x01\x02\x03",
              dirty=False, fat32=False, read_only=False, mib=47):
        files = os.path.join(self.root, "dev", name + ".files", "73KV")
        os.makedirs(os.path.join(files, "BACKUP"), exist_ok=True)
        if firmware is not None:
            with open(os.path.join(files, "Firmware.bin"), "wb") as file:
                file.write(firmware)
        with open(os.path.join(self.root, "dev", name), "wb") as file:
            file.write(boot_sector(label, serial, dirty, fat32))
        if read_only:
            open(os.path.join(self.root, "dev", name + ".ro"), "w").close()
        self.put_back(name, mib)

    def pull(self, name="sdb1"):
        os.rename(os.path.join(self.root, "dev", name), os.path.join(self.work, name + ".pulled"))
        shutil.rmtree(os.path.join(self.root, "sys", "class", "block", name))

    def put_back(self, name="sdb1", mib=47):
        pulled = os.path.join(self.work, name + ".pulled")
        if os.path.exists(pulled):
            os.rename(pulled, os.path.join(self.root, "dev", name))
        entry = os.path.join(self.root, "sys", "class", "block", name)
        os.makedirs(entry)
        open(os.path.join(entry, "partition"), "w").close()
        with open(os.path.join(entry, "size"), "w") as file:
            file.write(f"{mib * 2048}\n")

    def files(self, folder, name="sdb1"):
        """The names in the stick's folder below 73KV/, files only."""
        path = os.path.join(self.root, "dev", name + ".files", "73KV", folder)
        return sorted(entry for entry in os.listdir(path) if os.path.isfile(os.path.join(path, entry)))

    def backups(self, name="sdb1"):
        return self.files("BACKUP", name)

    def put(self, path, kib, name="sdb1"):
        """A file of kib KiB at path below the stick's 73KV/."""
        path = os.path.join(self.root, "dev", name + ".files", "73KV", path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(b"\x5a" * kib * 1024)

    def set(self, what, value=""):
        """The fakes' settings: status (of 73KV), free (KiB on the stick),
        size (KiB of the stick, of which its files take what they hold),
        hold (mount waits) and go (it goes on)."""
        with open(os.path.join(self.fake, what), "w") as file:
            file.write(f"{value}\n")

    # The menu.

    def start(self):
        env = {"PATH": self.bin, "MENU_ROOT": self.root, "FAKE": self.fake, "CALLS": self.calls_file,
               "TERM": "linux"}
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(BUSYBOX, ["sh", MENU], env)

    def skip_notice(self):
        """Esc at the flash a few seconds after the start."""
        self.wait_for("Flashing starts")
        self.send(b"\x1b")
        self.wait_for(MENU_END)

    def send(self, keys):
        os.write(self.fd, keys)

    def read_some(self, seconds):
        ready, _, _ = select.select([self.fd], [], [], seconds)
        if ready:
            try:
                self.output += os.read(self.fd, 65536)
            except OSError:
                return False
        return True

    def wait_for(self, text, seconds=10):
        """The screen's text after what was waited for before, up to text."""
        deadline = time.monotonic() + seconds
        needle = text.encode()
        while True:
            at = self.output.find(needle, self.seen)
            if at >= 0:
                shown = self.output[self.seen:at + len(needle)].decode(errors="replace")
                self.seen = at + len(needle)
                return shown
            if time.monotonic() > deadline or not self.read_some(deadline - time.monotonic()):
                raise AssertionError(f"the screen never showed {text!r}; after the last step it showed:\n"
                                     + self.output[self.seen:].decode(errors="replace"))

    def calls(self):
        with open(self.calls_file) as file:
            return file.read().splitlines()

    def called(self, command, seconds=3):
        """Whether command is the last call, waiting for it a little."""
        deadline = time.monotonic() + seconds
        while not self.calls() or self.calls()[-1] != command:
            if time.monotonic() > deadline:
                return False
            time.sleep(0.02)
        return True

    def runs(self):
        return [call for call in self.calls() if call.startswith("73KV ") and "--history" not in call
                and not call.startswith(("73KV was", "73KV held"))]

    def stop(self):
        if self.pid:
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            os.waitpid(self.pid, 0)
            os.close(self.fd)
        shutil.rmtree(self.work, ignore_errors=True)
