#!/usr/bin/env python3
"""Mends GRUB's OHCI driver for the boot floppy: at the boot, the driver
waits for the controller's next start of frame with its time-out test
inverted,

    while (!(status & SOF) || now >= start + 2 ms);

so a start of frame that comes later than 2 ms (a loaded host under QEMU, a
BIOS's SMI on a real PC) or never (a stopped controller) leaves the PC
hung after "Starting Linux". The mend turns the loop's two jumps round,
which gives the wait that was meant:

    while (!(status & SOF) && now < start + 2 ms);

The loop is found by its instructions (the call's relocated offset reads
fc ff ff ff), not by an offset, so that a rebuild of the same source is
mended too; anything else stops the build.

Usage: patch-ohci.py IN_MODULE OUT_MODULE
"""

import sys

FAULTY = bytes.fromhex("8b420c a804 74f9 e8fcffffff 39f0 19fa 73ec")
MENDED = bytes.fromhex("8b420c a804 750b e8fcffffff 39f0 19fa 72ec")


def main():
    source, target = sys.argv[1:3]
    with open(source, "rb") as file:
        module = file.read()
    found = module.count(FAULTY)
    if found != 1:
        sys.exit(f"patch-ohci.py: {source} holds the faulty wait {found} times, not once: "
                 "look at its grub_ohci_fini_hw before mending it")
    with open(target, "wb") as file:
        file.write(module.replace(FAULTY, MENDED))


if __name__ == "__main__":
    main()
