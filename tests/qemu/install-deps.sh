#!/bin/bash
# Installs what the QEMU test of the real-PC 73KV needs, on Debian 12 as
# root: QEMU, busybox-static, and Debian's own kernel, unpacked from its
# package (never installed) into the guest directory below:
#   kernel          the kernel, uncompressed when it can be (under software
#                   emulation the compressed one takes twice as long to boot)
#   modules/*.ko    the ATA driver ata_piix and the modules it needs
#   kernel-package  the package they came from
# Safe to run again: it does only what is missing.
#
# Usage: install-deps.sh
set -euo pipefail

guest=/var/cache/flasher73kv-qemu  # as tests/qemu/CMakeLists.txt expects it
packages=(qemu-system-x86 busybox-static xz-utils)
modules=(scsi_common scsi_mod libata ata_piix)  # in load order

updated=false
update_lists() {
    if ! $updated; then
        apt-get update -qq
        updated=true
    fi
}

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
    update_lists
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The versioned package behind Debian's kernel meta-package.
kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n 1
}
package=$(kernel_package)
if [ -z "$package" ]; then
    update_lists
    package=$(kernel_package)
fi
if [ -z "$package" ]; then
    echo "install-deps.sh: no kernel package found behind linux-image-amd64" >&2
    exit 1
fi
if [ -s "$guest/kernel" ] && [ "$(cat "$guest/kernel-package" 2>/dev/null)" = "$package" ]; then
    echo "install-deps.sh: $guest already holds $package"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download -qq -o APT::Sandbox::User=root "$package")
dpkg-deb -x "$work"/*.deb "$work/root"

mkdir -p "$work/guest/modules"
bzimage=$(ls "$work"/root/boot/vmlinuz-*)
# The bzImage carries the kernel as one xz stream after its set-up code.
offset=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$bzimage" | head -n 1 | cut -d: -f1 || true)
if [ -n "$offset" ] && tail -c +$((offset + 1)) "$bzimage" >"$work/kernel.xz" &&
    xz -dc --single-stream "$work/kernel.xz" >"$work/guest/kernel" 2>/dev/null &&
    [ "$(head -c 4 "$work/guest/kernel" | od -An -c | tr -d ' ')" = '177ELF' ]; then
    echo "install-deps.sh: uncompressed the kernel of $package"
else
    cp "$bzimage" "$work/guest/kernel"
fi
for module in "${modules[@]}"; do
    file=$(find "$work"/root/lib/modules -name "$module.ko" -o -name "$module.ko.xz" | head -n 1)
    if [ -z "$file" ]; then
        echo "install-deps.sh: $package has no module $module" >&2
        exit 1
    fi
    case $file in
        *.xz) xz -dc "$file" >"$work/guest/modules/$module.ko" ;;
        *) cp "$file" "$work/guest/modules/$module.ko" ;;
    esac
done
echo "$package" >"$work/guest/kernel-package"

mkdir -p "$(dirname "$guest")"
rm -rf "$guest"
mv "$work/guest" "$guest"
echo "install-deps.sh: $guest now holds $package"
