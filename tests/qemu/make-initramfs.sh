#!/bin/bash
# Builds the QEMU guest's initramfs: busybox, the guest init, the real-PC
# 73KV (statically linked) and the ATA driver modules from the guest
# directory that install-deps.sh fills; and, at its root, any further
# programs given, with the shared libraries they need.
#
# Usage: make-initramfs.sh 73KV GUEST_DIR OUTPUT [PROGRAM...]
set -euo pipefail

flasher=$1 guest=$2 output=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
busybox=$(command -v busybox || true)
for needed in "$guest/kernel" "$guest/modules/ata_piix.ko"; do
    if [ ! -s "$needed" ]; then
        echo "make-initramfs.sh: $needed is missing: run tests/qemu/install-deps.sh as root first" >&2
        exit 1
    fi
done
# The guest has no libraries: ldd fails on a statically linked program.
if [ -z "$busybox" ] || ldd "$busybox" >/dev/null 2>&1; then
    echo "make-initramfs.sh: no statically linked busybox: run tests/qemu/install-deps.sh as root first" >&2
    exit 1
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,dev,etc,proc,sys,tmp,modules}
cp "$busybox" "$root/bin/busybox"
for applet in $("$busybox" --list); do
    [ "$applet" = busybox ] || ln -s busybox "$root/bin/$applet"
done
cp "$here/guest-init.sh" "$root/init"
cp "$flasher" "$root/73KV"
cp "$guest"/modules/*.ko "$root/modules/"
for program in "$@"; do
    cp "$program" "$root/"
    for library in $(ldd "$program" | grep -o '/[^ ]*'); do
        mkdir -p "$root$(dirname "$library")"
        cp -L "$library" "$root$library"
    done
done
printf 'root:x:0:0:root:/:/bin/sh\nnobody:x:65534:65534:nobody:/:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\nnogroup:x:65534:\n' >"$root/etc/group"
chmod 755 "$root" "$root/init" "$root/73KV"
chmod 1777 "$root/tmp"
# Uncompressed: unpacking is quicker than decompressing under emulation.
(cd "$root" && find . | LC_ALL=C sort | "$busybox" cpio -o -H newc -R 0:0 2>/dev/null) >"$output.part"
mv "$output.part" "$output"
