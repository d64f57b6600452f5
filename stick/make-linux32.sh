#!/bin/bash
# The BIOS PCs' kernel, boot/linux32 on the stick, the CD and the floppy's
# stick: Debian's kernel source, the kernel's tinyconfig and linux32.config
# on top. It is built once and kept in the repository as linux32.bzImage,
# with linux32.sha256 naming the hash of what built it (linux32.config, this
# script with the source version it pins) and the kernel's own hash. A build
# of the stick takes the kept kernel while those inputs are unchanged; where
# they changed, it builds the kernel from them and compares it with the kept
# one, and stops if they differ: then run `make kernel` and commit both files.
#
# Usage: make-linux32.sh OUT_DIR      OUT_DIR/linux32, kept or built as above,
#                                     and OUT_DIR/linux32.source, its source
#        make-linux32.sh --record DIR builds in DIR, then keeps the kernel
#                                     and its hashes in the repository
#        make-linux32.sh --package    names the source package to install,
#                                     where the kept kernel does not serve
#        make-linux32.sh --source     names it in any case
set -euo pipefail

# When Debian updates the package, a fresh machine may no longer get this
# version: set the new one here, then `make kernel`, boot the media
# (`ctest -L stick`) and commit the kernel with its hashes.
source_package=linux-source-6.1
source_version=6.1.197-1
source_tarball=/usr/src/$source_package.tar.xz

here=$(cd "$(dirname "$0")" && pwd)
kept=$here/linux32.bzImage
record=$here/linux32.sha256
export TZ=UTC LC_ALL=C

fail() {
    echo "make-linux32.sh: $*" >&2
    exit 1
}

inputs_hash() {
    cat "$here/linux32.config" "$here/make-linux32.sh" | sha256sum | cut -d' ' -f1
}
recorded() {  # NAME: its hash in the record
    [ -e "$record" ] && sed -n "s/^\([0-9a-f]\{64\}\)  $1\$/\1/p" "$record"
}
kept_serves() {
    [ -e "$kept" ] && [ "$(recorded inputs)" = "$(inputs_hash)" ]
}

# build DIR: DIR/linux32 from the source package, the same bytes on every
# machine with Debian 12's compiler.
build() {
    local dir installed
    dir=$(cd "$1" && pwd)
    installed=$(dpkg-query -W -f='${Version}' "$source_package" 2>/dev/null || true)
    [ "$installed" = "$source_version" ] && [ -e "$source_tarball" ] ||
        fail "$source_package $source_version is needed (installed: ${installed:-none}): run stick/install-deps.sh as root"
    for tool in make gcc flex bison bc xz; do
        command -v "$tool" >/dev/null || fail "no $tool: run stick/install-deps.sh as root first"
    done
    rm -rf "$dir/linux32-build"
    mkdir -p "$dir/linux32-build/out"
    tar -xJf "$source_tarball" -C "$dir/linux32-build"
    local src=$dir/linux32-build/$source_package obj=$dir/linux32-build/out
    # What would otherwise differ from one build to the next: the date is the
    # source package's own, from its changelog.
    KBUILD_BUILD_TIMESTAMP=$(date -u -d "$(zcat "/usr/share/doc/$source_package/changelog.Debian.gz" |
        sed -n 's/^ -- .*>  //p' | head -n 1)" +%Y-%m-%d)
    export KBUILD_BUILD_TIMESTAMP KBUILD_BUILD_USER=73kv KBUILD_BUILD_HOST=73kv KBUILD_BUILD_VERSION=1
    make -s -C "$src" O="$obj" ARCH=i386 tinyconfig >/dev/null
    (cd "$src" && scripts/kconfig/merge_config.sh -m -O "$obj" "$obj/.config" "$here/linux32.config") \
        >"$dir/linux32-build.log" 2>&1
    make -s -C "$src" O="$obj" ARCH=i386 olddefconfig >>"$dir/linux32-build.log" 2>&1
    local line
    while IFS= read -r line; do
        grep -qxF "$line" "$obj/.config" || fail "the kernel's rules dropped '$line' of linux32.config"
    done < <(grep -E '^CONFIG_|^# CONFIG_.* is not set$' "$here/linux32.config")
    if grep -E '^CONFIG_(ATA|PATA|SATA|IDE|BLK_DEV_IDE|BLK_DEV_SR|CDROM)[A-Z0-9_]*=' "$obj/.config"; then
        fail "the configuration drives an ATA channel"
    fi
    make -s -C "$src" O="$obj" ARCH=i386 -j "${JOBS:-4}" bzImage >"$dir/linux32-build.log" 2>&1 ||
        { tail -n 30 "$dir/linux32-build.log" >&2; fail "the kernel did not build"; }
    cp "$obj/arch/x86/boot/bzImage" "$dir/linux32"
    rm -rf "$dir/linux32-build"
}

case ${1:-} in
    --package)
        kept_serves || echo "$source_package=$source_version"
        ;;
    --source)
        echo "$source_package=$source_version"
        ;;
    --record)
        [ -n "${2:-}" ] || fail "usage: make-linux32.sh --record BUILD_DIR"
        mkdir -p "$2"
        build "$2"
        cp "$2/linux32" "$kept"
        printf '%s  inputs\n%s  linux32.bzImage\n' "$(inputs_hash)" "$(sha256sum <"$kept" | cut -d' ' -f1)" >"$record"
        echo "make-linux32.sh: kept $kept ($(stat -c %s "$kept") bytes) and its hashes in $record: commit both"
        ;;
    -* | '')
        fail "usage: make-linux32.sh OUT_DIR | --record BUILD_DIR | --package | --source"
        ;;
    *)
        out=$1
        mkdir -p "$out"
        # For the stick's list of the packages it comes from.
        echo "$source_package:all $source_version" >"$out/linux32.source"
        if kept_serves; then
            [ "$(sha256sum <"$kept" | cut -d' ' -f1)" = "$(recorded linux32.bzImage)" ] ||
                fail "$kept is not the kernel that $record names"
            cp "$kept" "$out/linux32"
        else
            echo "make-linux32.sh: the kernel's inputs changed since $kept was kept: building it" >&2
            build "$out"
            cmp -s "$out/linux32" "$kept" ||
                fail "the kernel built from today's inputs differs from $kept: run \`make kernel\` and commit stick/linux32.bzImage and stick/linux32.sha256"
            echo "make-linux32.sh: the built kernel is the kept one; record its inputs with \`make kernel\`, or every build builds it again" >&2
        fi
        ;;
esac
