#!/bin/bash
# Fails when a C++ file includes a file of a room above its own, or of
# another room on its own level, or lies in no room at all.
#
# Usage: tools/check-rooms.sh [SOURCE_DIR]
#   SOURCE_DIR  the clone to check (the one this script is in)
set -euo pipefail

# The rooms, lowest first, a level to a line: a room may include its own
# files and those of the levels below it, none of its level's others. A
# file is in the room of the longest folder here that holds it. The stick's
# menu is below the mains that bind it; a fuzz target may drive the system
# through the tests' fakes.
levels=(
    "platform"
    "timing"
    "ide"
    "flash"
    "record"
    "app"
    "platform/host"
    "platform/linux trace sim"
    "stick"
    "programs tools"
    "tests"
    "bench fuzz"
)

if (($# > 1)); then
    sed -n '5,6s/^# \{0,1\}//p' "$0" >&2
    exit 2
fi
source_dir=${1:-$(dirname "$0")/..}
cd "$source_dir"

declare -A level_of
for ((i = 0; i < ${#levels[@]}; ++i)); do
    for room in ${levels[i]}; do level_of[$room]=$i; done
done

# The room of a file below the clone, in $room_found: empty when none.
room_of() {
    local folder=$1
    room_found=
    while [[ $folder == */* ]]; do
        folder=${folder%/*}
        if [ -n "${level_of[$folder]+set}" ]; then
            room_found=$folder
            return
        fi
    done
}

# Build folders (those with a CMakeCache.txt) hold generated sources of
# their own: they are no room's.
prune=()
while IFS= read -r cache; do
    prune+=(-path "./$(dirname "${cache#./}")" -prune -o)
done < <(find . -name CMakeCache.txt -not -path './.git/*')

faults=0
while IFS= read -r file; do
    file=${file#./}
    folder=$(dirname "$file")
    room_of "$file"
    room=$room_found
    if [ -z "$room" ]; then
        echo "$file: in no room; give its folder a level in $0"
        faults=$((faults + 1))
        continue
    fi
    while IFS=: read -r line included; do
        # As the compiler looks: beside the file, then from the clone's top.
        target=$included
        [ -e "$folder/$included" ] && target=$(realpath -m --relative-to=. "$folder/$included")
        room_of "$target"
        target_room=$room_found
        [ -z "$target_room" ] || [ "$target_room" = "$room" ] && continue
        if ((level_of[$target_room] >= level_of[$room])); then
            echo "$file:$line: $room includes $included of $target_room, which is not below it"
            faults=$((faults + 1))
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
done < <(find . "${prune[@]}" -path ./.git -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)

if ((faults)); then
    echo "check-rooms: $faults file(s) or include(s) out of the rooms' order"
    exit 1
fi
echo "check-rooms: every include is of its own room or one below it"
