#!/bin/bash
# Builds the boot CD image, OUT/73KV-cd.iso, from what make-stick.sh left in
# OUT: the same 32-bit kernel, start-up, menu and 73KV, for a BIOS PC that
# boots from a CD and not from USB. The CD boots in the drive that is to be
# flashed; once the kernel runs, everything is in memory, and the firmware,
# the backups and the record are on a USB stick.
#   boot/grub/     GRUB for BIOS PCs, El Torito without emulation
#   boot/linux32   the stick's 32-bit kernel
#   boot/initrd.xz the stick's initramfs with only that kernel's modules and
#                  the mark that tells the menu it runs from the CD
# GRUB, not isolinux, loads the kernel: it places the kernel where the
# kernel decompresses itself (from 16 MiB up) and the initramfs above it, so
# a PC with too little memory gets GRUB's refusal and our words instead of
# a kernel that overwrites itself beyond the end of memory and hangs.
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
[ -e "$kernel" ] && [ -d "$out/initramfs" ] || fail "$out holds no stick build: run make-stick.sh $out first"
# The kernel's release, from its setup header: the offset of its version
# text, less 512, is at byte 0x20E.
at=$(od -An -tu2 -j 526 -N 2 "$kernel" | tr -d ' ')
release=$(dd if="$kernel" bs=1 skip=$((at + 512)) count=64 status=none | tr '\0' ' ' | cut -d' ' -f1)
[ -d "$out/initramfs/lib/modules/$release" ] || fail "the initramfs holds no modules of $release"

# The initramfs without the other kernel's modules, which a BIOS PC never
# loads and which would take memory once unpacked. GRUB puts it above the
# kernel's 16 MiB, so each byte of it is a byte more that the PC needs: xz
# with the x86 filter, CRC32 checks (the kernel's decoder takes no other)
# and a 4 MiB dictionary, which the kernel allocates while it unpacks.
root=$out/cd-initramfs
rm -rf "$root"
cp -a "$out/initramfs" "$root"
for modules in "$root"/lib/modules/*; do
    [ "${modules##*/}" = "$release" ] || rm -rf "$modules"
done
mkdir -p "$root/lib/stick"
: >"$root/lib/stick/boot-cd"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$root" && find . | sort | cpio --quiet -o -H newc -R 0:0 --reproducible) |
    xz --check=crc32 --x86 --lzma2=preset=9e,dict=4MiB >"$out/cd-initrd.xz"

# GRUB for BIOS PCs, booted from the CD without emulation; its normal mode
# reads boot/grub/grub.cfg on the CD, which can test what a command did.
tree=$out/cd
rm -rf "$tree"
mkdir -p "$tree/boot/grub"
grub_modules=(biosdisk iso9660 normal linux echo test true sleep)
grub-mkimage -O i386-pc-eltorito -o "$tree/boot/grub/eltorito.img" -p /boot/grub "${grub_modules[@]}"
cp "$here/grub-cd.cfg" "$tree/boot/grub/grub.cfg"
cp "$kernel" "$tree/boot/linux32"
cp "$out/cd-initrd.xz" "$tree/boot/initrd.xz"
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
