#!/bin/bash
# Builds the USB stick image, OUT/73KV-stick.img, as an ordinary user and
# from Debian's packages only: no root, no loop device, no mount. The image
# holds an MBR with one FAT partition (label 73KV-STICK) that carries
#   boot/syslinux/  the BIOS boot loader and its configuration
#   EFI/BOOT/       the UEFI boot loader, a GRUB image with its configuration
#   boot/linux32    the BIOS PCs' kernel, our own (make-linux32.sh): its
#                   drivers built in, none for ATA; it runs from 1 MiB
#   boot/linux64    Debian's x86-64 kernel (UEFI PCs)
#   boot/initrd32.xz  busybox, the start-up, the 32-bit static 73KV (its
#                   menu too, as stick-menu), for BIOS PCs
#   boot/initrd.gz  the same with the x86-64 kernel's USB, storage and FAT
#                   modules (no ATA one), for UEFI PCs
#   73KV/           the technician's folder: README.TXT, SENDTO.TXT (where the
#                   shop wants a failed run's files sent), BACKUP/ and TRACE/PASSED/
# Debian's kernel and busybox are unpacked from their packages, never
# installed.
# The same sources and packages give the same bytes.
#
# Usage: make-stick.sh OUT_DIR
#   STICK_PACKAGES=DIR: the unpacked packages from DIR (default OUT_DIR/packages)
set -euo pipefail

out=$(mkdir -p "$1" && cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source=$(dirname "$here")
image=$out/73KV-stick.img
label=73KV-STICK
volume_id=73C0FFEE
disk_id=0x73c0ffee
image_mib=48
partition_start=2048  # sectors: the partition starts at 1 MiB
# Every date inside the image, the files' and the folders' on the stick and
# in the initramfs: the last commit's, or a fixed one outside a checkout.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null || echo 1700000000)
fi
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C MTOOLS_SKIP_CHECK=1

fail() {
    echo "make-stick.sh: $*" >&2
    exit 1
}

for tool in cmake g++ objdump apt-get dpkg-deb mkfs.fat mcopy syslinux grub-mkimage sfdisk cpio gzip strip; do
    command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin:/sbin command -v "$tool" >/dev/null ||
        fail "no $tool: run stick/install-deps.sh as root first"
done
export PATH=$PATH:/usr/sbin:/sbin
[ -e /usr/lib/i386-linux-gnu/libc.a ] || [ -e /usr/lib32/libc.a ] ||
    fail "no 32-bit C library: run stick/install-deps.sh as root first"

# The 32-bit 73KV, statically linked: it runs under both kernels. It carries
# no image of its own: the firmware comes from the stick. Built for size:
# its 0.7 MB less than -O3's is what lets a PC of 15 MiB unpack the
# initramfs. Its output is not shown, so a warning of the 32-bit compiler
# stops the build.
cmake -S "$source" -B "$out/i386" -DCMAKE_TOOLCHAIN_FILE="$here/i386-toolchain.cmake" -DSTATIC_LINK=ON \
    -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=MinSizeRel -DFIRMWARE_IMAGE= -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$out/i386" --target flasher_real -j "${JOBS:-4}" >/dev/null

# /init, built for a 486 without a C library, so that a processor without
# CMOV gets words on the screen and not a silent stop at busybox's first
# CMOV: no instruction newer than the 486's may be in it.
g++ -m32 -march=i486 -Os -std=c++20 -ffreestanding -nostdlib -static -fno-pie -no-pie -fno-exceptions -fno-rtti \
    -fno-asynchronous-unwind-tables -fno-stack-protector -Wall -Wextra -Werror -Wl,--build-id=none -s \
    -o "$out/processor-check" "$here/processor_check.cpp" "$here/processor_check.S"
if objdump -d "$out/processor-check" | grep -E $'\t(f?cmov|fu?comip?|rdtsc|cmpxchg8b|sysenter)|%x?mm'; then
    fail "/init holds instructions a 486 lacks"
fi

# The BIOS PCs' kernel, kept in the repository and built again only where
# its inputs changed.
bash "$here/make-linux32.sh" "$out"

# Debian's packages, downloaded once (apt-get download needs no root) and
# unpacked, each with its control file (DEBIAN/control) for its version.
# The kernel is the one Debian's meta-package names today.
kernel64=$(apt-cache depends linux-image-amd64 2>/dev/null |
    sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n 1)
[ -n "$kernel64" ] || fail "no kernel package behind linux-image-amd64: run stick/install-deps.sh as root first"
packages=("$kernel64" busybox-static:i386)
# STICK_PACKAGES names another build's package folder to share.
packages_dir=${STICK_PACKAGES:-$out/packages}
mkdir -p "$packages_dir"
# As root, apt-get would hand the download to its own unprivileged user,
# which may not write here.
sandbox=()
[ "$(id -u)" != 0 ] || sandbox=(-o APT::Sandbox::User=root)
for package in "${packages[@]}"; do
    name=${package%:*}
    if [ ! -e "$packages_dir/$name/DEBIAN/control" ]; then
        rm -rf "$packages_dir/$name"
        rm -rf "$packages_dir/download"
        mkdir -p "$packages_dir/download"
        (cd "$packages_dir/download" && apt-get download -qq ${sandbox[@]+"${sandbox[@]}"} "$package") ||
            fail "could not download $package"
        rm -rf "$packages_dir/$name.part"
        dpkg-deb -x "$packages_dir"/download/*.deb "$packages_dir/$name.part"
        dpkg-deb -e "$packages_dir"/download/*.deb "$packages_dir/$name.part/DEBIAN"
        mv "$packages_dir/$name.part" "$packages_dir/$name"
        rm -rf "$packages_dir/download"
    fi
done
busybox=$packages_dir/busybox-static/bin/busybox

# The modules a kernel needs for the stick and the keyboard, with what they
# depend on, in the order they are to be loaded: EHCI before UHCI and OHCI,
# as the kernel asks, or a USB 2 stick that a companion controller found
# first is dropped and found again once EHCI takes its port. None drives an
# ATA channel.
wanted_modules=(ehci_pci uhci_hcd ohci_pci xhci_pci usb_storage uas sd_mod vfat nls_cp437 nls_ascii nls_utf8
    usbhid hid_generic)
copy_modules() {  # PACKAGE_DIR TARGET_DIR
    local tree=$1 target=$2 version
    version=$(ls "$tree/lib/modules")
    mkdir -p "$target/lib/modules/$version"
    declare -A path=() done=()
    local file name
    while IFS= read -r file; do
        name=${file##*/}
        name=${name%.xz}
        name=${name%.ko}
        path[${name//-/_}]=$file
    done < <(find "$tree/lib/modules/$version/kernel" -name '*.ko' -o -name '*.ko.xz')
    local order=()
    add() {
        local module=${1//-/_} dependency
        [ -z "${done[$module]:-}" ] || return 0
        done[$module]=1
        if [ -z "${path[$module]:-}" ]; then
            grep -q "/${module//_/[-_]}\.ko" "$tree/lib/modules/$version/modules.builtin" ||
                fail "$tree has no module $module"
            return 0  # built into the kernel
        fi
        for dependency in $(tr '\0' '\n' <"${path[$module]}" | sed -n 's/^depends=//p' | tr ',' ' '); do
            add "$dependency"
        done
        case ${path[$module]} in
            *.xz) xz -dc "${path[$module]}" >"$target/lib/modules/$version/$module.ko" ;;
            *) cp "${path[$module]}" "$target/lib/modules/$version/$module.ko" ;;
        esac
        order+=("$module")
    }
    local module
    for module in "${wanted_modules[@]}"; do
        add "$module"
    done
    # By where the kernel keeps them: every IDE, SATA and AHCI driver is
    # under drivers/ata (libata, ahci, pata_*, sata_*), the old ones under
    # drivers/ide; none may bind a controller 73KV is to drive.
    for module in "${order[@]}"; do
        case ${path[$module]} in
            */drivers/ata/* | */drivers/ide/* | */drivers/cdrom/* | */sr_mod.ko*)
                fail "module $module would drive an IDE or SATA controller" ;;
        esac
    done
    ! grep -qE '^kernel/drivers/(ata|ide)/' "$tree/lib/modules/$version/modules.builtin" ||
        fail "$tree has an IDE or SATA driver built in"
    printf '%s\n' "${order[@]}" >"$target/lib/modules/$version/load-order"
}

# The initramfs: the x86-64 kernel's modules in it for UEFI PCs, none for
# the BIOS PCs' kernel, whose drivers are built in.
root=$out/initramfs
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,stick,tmp}
cp "$busybox" "$root/bin/busybox"
for applet in $("$busybox" --list); do
    [ "$applet" = busybox ] || ln -s busybox "$root/bin/$applet"
done
strip -o "$root/bin/73KV" "$out/i386/73KV"
install -m 755 "$out/processor-check" "$root/init"
install -m 755 "$here/init.sh" "$root/bin/stick-init"
# The menu is 73KV under another name: one copy of the libraries in memory.
ln -s 73KV "$root/bin/stick-menu"
copy_modules "$packages_dir/$kernel64" "$root"
chmod -R u=rwX,go=rX "$root"
chmod 1777 "$root/tmp"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$root" && find . | sort | cpio --quiet -o -H newc -R 0:0 --reproducible) | gzip -n -9 >"$out/initrd.gz"
# BIOS PCs': without the modules, xz with the x86 filter and CRC32 checks
# (the kernel's decoder takes no other). The kernel holds it while it
# unpacks it, and its dictionary too: 256 KiB, which costs 2 % in size and
# saves 3.75 MiB of the 4 MiB dictionary of xz -9 on a PC of 16 MiB.
(cd "$root" && find . -path ./lib/modules -prune -o -print | sort | cpio --quiet -o -H newc -R 0:0 --reproducible) |
    xz --check=crc32 --x86 --lzma2=preset=9e,dict=256KiB >"$out/initrd32.xz"

# The boot loaders. GRUB's image carries only the modules it needs and a
# first configuration, read with the rescue parser (which takes no
# comments), that finds the stick; its normal mode then reads grub.cfg
# there, whose script boots the x86-64 kernel or says why it cannot.
grub_modules=(part_msdos fat search search_label normal linux boot efi_gop efi_uga echo sleep true probe)
grub-mkimage -O x86_64-efi -o "$out/BOOTX64.EFI" -p /EFI/BOOT -c "$here/grub-embedded.cfg" "${grub_modules[@]}"

# The disk: the MBR's boot code and its one partition, bootable, FAT16 (LBA).
rm -f "$image.part"
truncate -s "${image_mib}M" "$image.part"
sfdisk --quiet --no-reread --no-tell-kernel "$image.part" <<EOF
label: dos
label-id: $disk_id
start=$partition_start, type=e, bootable
EOF
dd if=/usr/lib/syslinux/mbr/mbr.bin of="$image.part" conv=notrunc bs=440 count=1 status=none
partition_kib=$(((image_mib * 1024 * 1024 / 512 - partition_start) / 2))
mkfs.fat -F 16 -n "$label" --invariant -i "$volume_id" --offset "$partition_start" -h "$partition_start" \
    "$image.part" "$partition_kib" >/dev/null
fat="$image.part@@$((partition_start * 512))"

# The files, in a fixed order and with fixed dates.
files=$out/files
rm -rf "$files"
mkdir -p "$files"/{boot/syslinux,EFI/BOOT,73KV/BACKUP,73KV/TRACE/PASSED}
cp "$out/linux32" "$files/boot/linux32"
cp "$packages_dir/$kernel64"/boot/vmlinuz-* "$files/boot/linux64"
cp "$out/initrd.gz" "$out/initrd32.xz" "$files/boot/"
cp "$here/syslinux.cfg" "$here/memory.lua" "$files/boot/syslinux/"
# The Lua interpreter that runs memory.lua, with the libraries it loads.
for module in lua liblua libcom32 syslinux; do
    cp "/usr/lib/syslinux/modules/bios/$module.c32" "$files/boot/syslinux/"
done
cp "$out/BOOTX64.EFI" "$here/grub.cfg" "$files/EFI/BOOT/"
# The technician's files in DOS line ends, readable on any system.
for text in README.TXT SENDTO.TXT; do
    sed 's/$/\r/' "$here/$text" >"$files/73KV/$text"
done
field() {  # PACKAGE FIELD: the field of the package's control file
    sed -n "s/^$2: //p" "$packages_dir/${1%:*}/DEBIAN/control"
}
{
    sed 's/$/\r/' "$out/linux32.source"
    for package in "${packages[@]}"; do
        printf '%s:%s %s\r\n' "$(field "$package" Package)" "$(field "$package" Architecture)" "$(field "$package" Version)"
    done
} >"$files/boot/PACKAGES.TXT"
find "$files" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
for folder in boot boot/syslinux EFI EFI/BOOT 73KV 73KV/BACKUP 73KV/TRACE 73KV/TRACE/PASSED; do
    mmd -i "$fat" "::/$folder"
done
(cd "$files" && find . -type f | sort) | while IFS= read -r file; do
    mcopy -m -i "$fat" "$files/$file" "::/${file#./}"
done
syslinux --offset $((partition_start * 512)) --directory /boot/syslinux --install "$image.part"
# What the technician does not need to see.
mattrib -i "$fat" +h ::/boot ::/EFI
mv "$image.part" "$image"
echo "make-stick.sh: $image ($(($(stat -c %s "$image") / 1024 / 1024)) MiB)"
# The boot CD and the boot floppy, for the BIOS PCs that boot from a CD or
# a floppy and not from USB.
bash "$here/make-cd.sh" "$out"
bash "$here/make-floppy.sh" "$out"
