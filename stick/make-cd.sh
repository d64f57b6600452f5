#!/bin/bash
# Builds the boot CD image, OUT/73KV-cd.iso, from what make-stick.sh left in
# OUT: the same 32-bit kernel, start-up, menu and 73KV, for a BIOS PC that
# boots from a CD and not from USB. The CD boots in the drive that is to be
# flashed; once the kernel runs, everything is in memory, and the firmware,
# the backups and the record are on a USB stick.
#   boot/grub/     GRUB for BIOS PCs, El Torito without emulation
#   boot/linux32   the stick's 32-bit kernel
#   boot/initrd32.xz  the stick's BIOS initramfs
#   boot/cd.xz     the mark that tells the menu it runs from the CD, which
#                  the kernel unpacks after the stick's initramfs
#
# Usage: make-cd.sh OUT_DIR (after make-stick.sh OUT_DIR)
set -euo pipefail

out=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
iso=$out/73KV-cd.iso
export TZ=UTC LC_ALL=C
: "${SOURCE_DATE_EPOCH:?make-stick.sh sets it}"

fail() {
    echo "make-cd.sh: $*" >&2
    exit 1
}

for tool in grub-mkimage xorriso cpio xz; do
    command -v "$tool" >/dev/null || fail "no $tool: run stick/install-deps.sh as root first"
done
grub=/usr/lib/grub/i386-pc
[ -e "$grub/cdboot.img" ] || fail "no GRUB for BIOS PCs ($grub): run stick/install-deps.sh as root first"

kernel=$out/files/boot/linux32
[ -e "$kernel" ] && [ -e "$out/initrd32.xz" ] || fail "$out holds no stick build: run make-stick.sh $out first"

# The CD's mark, an archive of its own that the kernel unpacks after the
# stick's: xz with CRC32 checks, as the kernel's decoder takes them, and a
# small dictionary, which the kernel allocates in full.
root=$out/cd-initramfs
rm -rf "$root"
mkdir -p "$root/lib/stick"
: >"$root/lib/stick/boot-cd"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$root" && find . | sort | cpio --quiet -o -H newc -R 0:0 --reproducible) |
    xz --check=crc32 --lzma2=dict=64KiB >"$out/cd.xz"

# GRUB for BIOS PCs, booted from the CD without emulation; its normal mode
# reads boot/grub/grub.cfg on the CD, which can test what a command did.
tree=$out/cd
rm -rf "$tree"
mkdir -p "$tree/boot/grub"
grub_modules=(biosdisk iso9660 normal linux iorw echo test true read reboot)
grub-mkimage -O i386-pc-eltorito -o "$tree/boot/grub/eltorito.img" -p /boot/grub "${grub_modules[@]}"
cp "$here/grub-cd.cfg" "$tree/boot/grub/grub.cfg"
cp "$kernel" "$tree/boot/linux32"
cp "$out/initrd32.xz" "$out/cd.xz" "$tree/boot/"
sed 's/$/\r/' "$here/README.TXT" >"$tree/README.TXT"
cp "$out/files/boot/PACKAGES.TXT" "$tree/PACKAGES.TXT"
find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

rm -f "$iso.part"
# xorriso takes every date from SOURCE_DATE_EPOCH; it talks on standard
# error even when all is well.
xorriso -as mkisofs -o "$iso.part" -V 73KV-CD -R -J \
    -b boot/grub/eltorito.img -no-emul-boot -boot-load-size 4 -boot-info-table \
    "$tree" 2>"$out/xorriso.log" || { cat "$out/xorriso.log" >&2; fail "xorriso could not make the CD image"; }
mv "$iso.part" "$iso"
echo "make-cd.sh: $iso ($(($(stat -c %s "$iso") / 1024)) KiB)"
