#!/bin/bash
# Installs the Debian packages named that are missing. As root it installs
# them; as another user it names the exact command and fails, or, with
# --optional, goes on without them.
#
# Usage: install-packages.sh [--optional] PACKAGE...
set -euo pipefail

optional=false
if [ "${1:-}" = --optional ]; then
    optional=true
    shift
fi

missing=()
for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
((${#missing[@]})) || exit 0

if [ "$(id -u)" = 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    if apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
        exit 0
    fi
    echo "install-packages: could not install ${missing[*]}" >&2
else
    echo "install-packages: missing Debian packages ${missing[*]}; install them with:" >&2
    echo "    sudo apt-get install ${missing[*]}" >&2
fi
if $optional; then
    echo "install-packages: going on without them" >&2
    exit 0
fi
exit 1
