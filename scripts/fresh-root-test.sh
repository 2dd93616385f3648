#!/usr/bin/env bash
# Runs the README's test command, as a new user would on a new machine, in
# a fresh minimal Debian 12 root: the committed sources of this checkout as
# a `git archive` tarball unpacked in /root/project, and nothing installed
# but what debootstrap's minbase brings. The root is entered as the root of
# mount and PID namespaces of its own, through unshare and pivot_root (not
# chroot, inside which user namespaces are refused), so every test sees a
# machine as it really is; every process started in it ends with it.
#
# Usage (as root): scripts/fresh-root-test.sh [--reuse] [--stress] [COMMAND...]
#   COMMAND    run in /root/project instead of `bash scripts/test.sh`
#   --reuse    keep what an earlier run installed and built in the root
#              (only the sources are put in afresh): for running more after
#              a first, fresh run
#   --stress   keep every core busy with `stress-ng --cpu $(nproc)` while
#              COMMAND runs
# Run it under `taskset -c 0,1` to see the command on two cores.
#
# FRESH_ROOT         where the root is unpacked (default /var/tmp/kestra1-fresh-root)
# FRESH_ROOT_BARE    the tarball of the bare root, made with debootstrap when
#                    missing and unpacked for every fresh run (default:
#                    FRESH_ROOT-bare.tar beside it)
# FRESH_ROOT_MIRROR  the Debian mirror for debootstrap (default: the first of
#                    this machine's apt sources)
# FRESH_ROOT_LOG     a copy of everything the command prints (default:
#                    FRESH_ROOT.log)
# The root gets this machine's Debian apt sources, its apt settings and its
# CA certificates, so it reaches the package mirror and the npm registry the
# way this machine does.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "fresh-root-test.sh: $*" >&2
  exit 1
}

reuse=
stress=
while [ $# -gt 0 ]; do
  case "$1" in
    --reuse) reuse=yes ;;
    --stress) stress=yes ;;
    --) shift; break ;;
    -*) fail "unknown option $1 (--reuse, --stress)" ;;
    *) break ;;
  esac
  shift
done
[ $# -gt 0 ] || set -- bash scripts/test.sh
[ "$(id -u)" -eq 0 ] || fail "needs root, for debootstrap, unshare and pivot_root"
for program in debootstrap unshare pivot_root git; do
  command -v "$program" >/dev/null || fail "needs $program (apt-get install debootstrap util-linux git)"
done
[ -z "$stress" ] || command -v stress-ng >/dev/null || fail "--stress needs stress-ng (apt-get install stress-ng)"

root=$(realpath -m "${FRESH_ROOT:-/var/tmp/kestra1-fresh-root}")
bare=$(realpath -m "${FRESH_ROOT_BARE:-$root-bare.tar}")
log=$(realpath -m "${FRESH_ROOT_LOG:-$root.log}")
# The first URI of the machine's Debian sources, in either of apt's formats.
# (grep reads them all: one that stopped at the first would end the
# pipeline in SIGPIPE, and the fallback would be printed after it.)
machine_mirror() {
  local uris
  uris=$({ cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p'
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\).*/\2/p'
  } | grep '/debian/\?$' || true)
  if [ -n "$uris" ]; then
    echo "${uris%%$'\n'*}"
  else
    echo http://deb.debian.org/debian
  fi
}

if [ ! -f "$bare" ]; then
  mirror=${FRESH_ROOT_MIRROR:-$(machine_mirror)}
  echo "== the bare root: debootstrap --variant=minbase bookworm from $mirror"
  rm -rf "$root"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -n 20 "$root.debootstrap.log" >&2; fail "debootstrap failed (whole log: $root.debootstrap.log)"; }
  tar -C "$root" -cf "$bare.partial" . && mv "$bare.partial" "$bare"
  reuse=
fi
if [ -z "$reuse" ] || [ ! -d "$root/usr" ]; then
  rm -rf "$root"
  mkdir -p "$root"
  tar -C "$root" -xf "$bare"
fi

# The machine's way to its mirror and registries: its Debian sources (not
# third-party ones), its apt settings and its certificate authorities.
rm -f "$root"/etc/apt/sources.list "$root"/etc/apt/sources.list.d/*
for sources in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$sources" ] && grep -q '/debian' "$sources" && cp "$sources" "$root$sources"
done
cp /etc/apt/apt.conf.d/* "$root/etc/apt/apt.conf.d/" 2>/dev/null || true
# Hooks of this machine's own services would fail in the root.
grep -l -e PackageKit -e docker "$root"/etc/apt/apt.conf.d/* 2>/dev/null | xargs -r rm -f
mkdir -p "$root/usr/local/share/ca-certificates" "$root/etc/ssl/certs"
cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/" 2>/dev/null || true
cp /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/" 2>/dev/null || true
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The sources, as a tarball of the committed tree; with --reuse, over the
# build folder an earlier run left.
mkdir -p "$root/root/project"
find "$root/root/project" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
git archive --format=tar HEAD | tar -C "$root/root/project" -xf -
printf '%q ' "$@" >"$root/root/command"
echo "$*" >"$root/root/command.text"

# Inside the namespaces: the root becomes /, with its own /proc (of the new
# PID namespace), /dev from the machine, and a fresh /dev/shm and /tmp.
# The first process of the PID namespace is the one below; when it ends,
# the kernel ends every process left in the namespace.
inside=$(cat <<'INSIDE'
set -eu
root=$1
mount --make-rprivate /
mount --bind "$root" "$root"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount --rbind /sys "$root/sys"
mount -t proc proc "$root/proc"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
cd "$root"
mkdir -p .old-root
pivot_root . .old-root
cd /
exec /bin/bash -c '
  umount -l /.old-root && rmdir /.old-root
  cd /root/project
  export HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
  [ ! -s /etc/ssl/certs/ca-certificates.crt ] || export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
  started=$(date +%s)
  status=0
  eval "$(cat /root/command)" || status=$?
  echo "fresh-root-test.sh: $(cat /root/command.text) ended with status $status after $(($(date +%s) - started)) s on $(nproc) cores"
  exit $status
'
INSIDE
)

stress_pid=
stop_stress() {
  if [ -n "$stress_pid" ]; then
    kill "$stress_pid" 2>/dev/null || true
    wait "$stress_pid" 2>/dev/null || true
  fi
}
trap stop_stress EXIT
if [ -n "$stress" ]; then
  stress-ng --cpu "$(nproc)" --quiet &
  stress_pid=$!
fi

echo "== in a fresh Debian 12 root at $root ($(nproc) cores): $*"
status=0
env -i TERM="${TERM:-dumb}" unshare --mount --pid --fork --kill-child bash -c "$inside" inside "$root" 2>&1 |
  tee "$log" || status=$?
exit "$status"
