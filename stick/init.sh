#!/bin/sh
# /init of the stick: loads the running kernel's USB, storage, FAT and
# keyboard modules (never an ATA driver: the IDE channels stay free for
# 73KV) and keeps the menu running on the PC's screen, in a session of its
# own so that Ctrl-C reaches the program in front.

export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
modules=/lib/modules/$(uname -r)
while read -r module; do
    insmod "$modules/$module.ko"
done <"$modules/load-order"
tty=/dev/tty1
while :; do
    setsid -c stick-menu <$tty >$tty 2>&1
    sleep 1
done
