#!/bin/bash
# Builds the boot floppy image, OUT/73KV-floppy.img (1.44 MB), for a BIOS PC
# that boots from a floppy and neither from a CD nor from USB. It holds
# GRUB alone, its configuration in a memory disk inside GRUB's image; GRUB
# finds the stick with its own UHCI, OHCI and USB storage drivers and starts
# the stick's 32-bit kernel and initramfs from it. Its OHCI driver is
# Debian's, mended (patch-ohci.py): as it is, it can hang the PC at the boot.
#
# Usage: make-floppy.sh OUT_DIR
set -euo pipefail

out=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
floppy=$out/73KV-floppy.img
export TZ=UTC LC_ALL=C
: "${SOURCE_DATE_EPOCH:?make-stick.sh sets it}"

grub=/usr/lib/grub/i386-pc
[ -e "$grub/boot.img" ] || { echo "make-floppy.sh: no GRUB for BIOS PCs ($grub): run stick/install-deps.sh as root first" >&2; exit 1; }

tree=$out/floppy
rm -rf "$tree"
mkdir -p "$tree/boot/grub"
cp "$here/grub-floppy.cfg" "$tree/boot/grub/grub.cfg"
find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$tree" && tar --sort=name --owner=0 --group=0 --numeric-owner --format=ustar -cf "$out/floppy-memdisk.tar" boot)
modules=$out/floppy-grub
rm -rf "$modules"
cp -r "$grub" "$modules"
python3 "$here/patch-ohci.py" "$grub/ohci.mod" "$modules/ohci.mod"
# USB storage before the controllers: a stick found while its driver was
# not yet started would have GRUB look for the driver on the floppy, in
# vain and with an error on the screen.
grub_modules=(biosdisk memdisk tar normal part_msdos fat usbms uhci ohci search search_label linux iorw echo test true
    read reboot)
grub-mkimage -O i386-pc -d "$modules" -o "$out/floppy-core.img" -p "(memdisk)/boot/grub" -m "$out/floppy-memdisk.tar" \
    "${grub_modules[@]}"
# The floppy's boot sector loads GRUB's image from the sectors after it.
cat "$grub/boot.img" "$out/floppy-core.img" >"$floppy.part"
truncate -s 1474560 "$floppy.part"
mv "$floppy.part" "$floppy"
echo "make-floppy.sh: $floppy (GRUB $(($(stat -c %s "$out/floppy-core.img") / 1024)) KiB of 1440)"
