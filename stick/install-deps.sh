#!/bin/bash
# Installs what `make stick` and the stick's boot test need, from Debian's
# packages, as root: the i386 architecture beside amd64 (for the 32-bit
# libraries and busybox's package, which the build only downloads and
# unpacks), the multilib compiler, the FAT, partition, boot loader and CD
# image tools, QEMU and the UEFI firmware; and the BIOS PCs' kernel source
# and its build's tools, only where the kernel kept in stick/ does not
# serve. As another user it names the command that would. Safe to run
# again: it does only what is missing.
#
# Usage: install-deps.sh
set -euo pipefail

packages=(g++-multilib libsodium-dev:i386 libzstd-dev:i386 libsodium-dev nlohmann-json3-dev cmake mtools dosfstools fdisk
    syslinux syslinux-common grub-efi-amd64-bin grub-pc-bin grub-common xorriso cpio gzip xz-utils binutils
    qemu-system-x86 ovmf python3)
kernel_source=$(bash "$(dirname "$0")/make-linux32.sh" --package)
[ -z "$kernel_source" ] || packages+=("$kernel_source" make gcc flex bison bc)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" != 0 ]; then
        echo "install-deps.sh: the i386 architecture is missing; add it with:" >&2
        echo "    sudo dpkg --add-architecture i386 && sudo apt-get update" >&2
        exit 1
    fi
    dpkg --add-architecture i386
    apt-get update -qq
fi
# The packages only downloaded: their lists must be there.
if ! apt-cache show busybox-static:i386 >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ]; then
        apt-get update -qq
    else
        echo "install-deps.sh: no package list for i386; update it with: sudo apt-get update" >&2
        exit 1
    fi
fi
exec "$(dirname "$0")/../tools/install-packages.sh" "${packages[@]}"
