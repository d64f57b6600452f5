#!/bin/bash
# What the stick image holds, read with mtools, cpio and gzip from outside:
# the x86-64 kernel's modules load EHCI before UHCI and OHCI, and the BIOS
# PCs' initramfs holds none; PACKAGES.TXT names each package with its
# version; 73KV/SENDTO.TXT ends in the line the shop fills in; and the
# README's lines that prepare a copy
# for writing (a volume serial of its own, the firmware file) do so, while
# the built image keeps its fixed serial.
#
# Usage: check-image.sh IMAGE README WORK_DIR
set -euo pipefail
export PATH=$PATH:/usr/sbin:/sbin

image=$(realpath "$1") readme=$2 work=$3
partition=@@1M  # the FAT partition's offset, as mtools takes it
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
serial() {  # IMAGE: the FAT partition's volume serial
    minfo -i "$1$partition" :: | sed -n 's/^serial number: //p'
}
label() {
    minfo -i "$1$partition" :: | sed -n 's/^disk label="\(.*\)"$/\1/p' | sed 's/ *$//'
}
rm -rf "$work"
mkdir -p "$work/initramfs"

# The load order of the x86-64 kernel's modules; the BIOS PCs' kernel has
# its drivers built in.
mcopy -i "$image$partition" ::/boot/initrd.gz "$work/initrd.gz"
(cd "$work/initramfs" && gzip -dc ../initrd.gz | cpio --quiet -id 'lib/modules/*/load-order')
orders=("$work"/initramfs/lib/modules/*/load-order)
[ ${#orders[@]} = 1 ] || fail "not one module load order, the x86-64 kernel's: ${orders[*]}"
mcopy -i "$image$partition" ::/boot/initrd32.xz "$work/initrd32.xz"
bios_modules=$(xz -dc "$work/initrd32.xz" | cpio --quiet -t | grep '^lib/modules' || true)
[ -z "$bios_modules" ] || fail "the BIOS PCs' initramfs holds modules: $bios_modules"
for order in "${orders[@]}"; do
    ehci=$(grep -nx ehci_hcd "$order" | cut -d: -f1)
    [ -n "$ehci" ] || fail "no ehci_hcd in $order"
    for companion in uhci_hcd ohci_hcd; do
        line=$(grep -nx "$companion" "$order" | cut -d: -f1)
        [ -n "$line" ] || fail "no $companion in $order"
        [ -z "$ehci" ] || [ -z "$line" ] || [ "$ehci" -lt "$line" ] ||
            fail "$order loads $companion (line $line) before ehci_hcd (line $ehci)"
    done
done

# PACKAGES.TXT: each package as NAME:ARCHITECTURE VERSION, in DOS line ends.
packages=$(mtype -i "$image$partition" ::/boot/PACKAGES.TXT)
[ "$(printf '%s\n' "$packages" | grep -c $'\r$')" = 3 ] || fail "PACKAGES.TXT has not 3 lines in DOS line ends"
for package in 'linux-source-6.1:all' 'linux-image-[^ ]*-amd64:amd64' 'busybox-static:i386'; do
    printf '%s\n' "$packages" | grep -q "^$package [0-9][0-9A-Za-z.+~:-]*"$'\r$' ||
        fail "PACKAGES.TXT does not name $package with its version: $packages"
done

# SENDTO.TXT: in DOS line ends, its last line the one the shop fills in.
if sendto=$(mtype -i "$image$partition" ::/73KV/SENDTO.TXT 2>&1); then
    [ "$(printf '%s\n' "$sendto" | grep -vc $'\r$')" = 0 ] || fail "SENDTO.TXT has lines without a DOS line end"
    [ "$(printf '%s\n' "$sendto" | tail -n 1)" = $'Send to:\r' ] || fail "SENDTO.TXT does not end in the line 'Send to:' for the shop"
else
    fail "the image has no 73KV/SENDTO.TXT: $sendto"
fi

# The README's lines that make a copy ready to write, run as written, twice,
# from a folder in which build/stick/73KV-stick.img is the image.
steps=$(sed -n 's/^    \(cp build\/stick\/73KV-stick.img .*\|mlabel .*\|mcopy .*\)$/\1/p' "$readme")
[ "$(printf '%s\n' "$steps" | wc -l)" = 3 ] || { fail "the README's steps for a copy are not the cp, mlabel and mcopy lines: $steps"; exit 1; }
built_serial=$(serial "$image")
copy_serials=()
for copy in 1 2; do
    folder=$work/copy$copy
    mkdir -p "$folder/build/stick"
    ln -s "$image" "$folder/build/stick/73KV-stick.img"
    head -c 1000 /dev/urandom >"$folder/FIRMWARE.BIN"
    (cd "$folder" && eval "$steps") </dev/null || fail "the README's steps failed: $steps"
    written=$(ls "$folder"/*.img)
    copy_serials+=("$(serial "$written")")
    [ "$(label "$written")" = 73KV-STICK ] || fail "the copy's label is '$(label "$written")', not 73KV-STICK"
    mtype -i "$written$partition" ::/73KV/FIRMWARE.BIN | cmp -s - "$folder/FIRMWARE.BIN" ||
        fail "the copy's 73KV/FIRMWARE.BIN is not the firmware file"
    dd if="$written" of="$folder/partition.img" bs=1M skip=1 status=none
    fsck.fat -n "$folder/partition.img" >"$folder/fsck.txt" 2>&1 || fail "the copy's file system: $(cat "$folder/fsck.txt")"
done
[ "$built_serial" = 73C0FFEE ] || fail "the built image's volume serial is $built_serial, not the fixed 73C0FFEE"
for copy_serial in "${copy_serials[@]}"; do
    [ "$copy_serial" != "$built_serial" ] || fail "a copy kept the built image's volume serial $built_serial"
done
[ "${copy_serials[0]}" != "${copy_serials[1]}" ] || fail "two copies have the same volume serial ${copy_serials[0]}"

[ "$failures" = 0 ] || exit 1
echo "the image's module order, package list, SENDTO.TXT and the README's steps for a copy are as they should be"
