#!/bin/sh
# Runs a command in another root, entered as a container runtime enters one: in a mount namespace
# of its own, the root bound onto itself (with what is mounted below it) and made the namespace's
# root with pivot_root. Unlike chroot this leaves the command free to create user namespaces,
# which the browser engine's sandbox puts its renderers in: the kernel refuses them to a chrooted
# process. Needs root, and the root's /proc mounted; the environment passes unchanged.
#   sh tools/enter-root.sh ROOT COMMAND [ARGUMENT...]
set -eu
if [ $# -lt 2 ]; then
    echo "usage: $0 ROOT COMMAND [ARGUMENT...]" >&2
    exit 2
fi
root=$(cd "$1" && pwd -P)
shift
# pivot_root with the same folder twice stacks the old root on the new one; detached, it is gone
# from the namespace, and the mounts outside stay as they were.
exec unshare --mount --propagation private sh -c '
    set -eu
    mount --rbind "$1" "$1"
    cd "$1"
    pivot_root . .
    umount -l .
    cd /
    shift
    exec "$@"' enter-root "$root" "$@"
