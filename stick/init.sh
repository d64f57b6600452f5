#!/bin/sh
# The stick's start-up, which /init starts once it knows the processor
# takes busybox and 73KV: loads the running kernel's USB, storage, FAT and
# keyboard modules where it has them as modules (never an ATA driver: the
# IDE channels stay free for 73KV), then becomes busybox's init, which keeps
# the menu (stick-menu) running on the PC's screen in a session of its own
# with tty1 as its terminal, so that Ctrl-C reaches the program in front.
#
# Ctrl-Alt-Del is init's too, not the kernel's immediate restart (no sync,
# no unmount): init sends the menu's process group a termination request,
# which the menu takes as its key B and 73KV as a stop request.

export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
modules=/lib/modules/$(uname -r)
[ ! -e "$modules/load-order" ] || while read -r module; do
    insmod "$modules/$module.ko"
done <"$modules/load-order"
echo 0 >/proc/sys/kernel/ctrl-alt-del
mkdir -p /etc
cat >/etc/inittab <<'EOF'
tty1::respawn:/bin/stick-menu
::ctrlaltdel:/bin/kill -TERM -$(cat /tmp/stick-menu.pid)
EOF
exec /bin/init
