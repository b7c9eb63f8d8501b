#!/usr/bin/env bash
# tavrin-find over a network file share, against the least time reading the same files over it takes.
#
# Makes a file share on loopback: an SSH server of its own (a high port, on 127.0.0.1 only, host and client keys
# made for the run in a temporary folder), a relay in front of it that delays each direction by N ms
# (bench/share_relay.py), and sshfs mounted through the relay with its caching off, so that every open, stat and
# read is a round trip as on a real share. For each delay and corpus it times tavrin-find on the mounted folder,
# the time to its first hit, its peak memory, and the best parallel `cat` of the same files (xargs -P with several
# P: the least time the share gives those bytes in), and checks that the hits equal those of the local folder.
# Everything it started is stopped and unmounted when it ends, also on an error or Ctrl+C.
#
# Usage: bench/share.sh [--delays "0 1 5"] [--corpora "d c"] [--runs N] [--find EXE]...
#   --find EXE  a tavrin-find to time (several may be given: each gets its own rows); default: the one
#               bench/run.sh builds (build-bench/app/tavrin-find), or TAVRIN_FIND
#   --runs N    best of N runs of each tavrin-find and each cat (default 2)
# Environment: TAVRIN_BENCH_CORPUS (the corpus folder with d/ and c/, default bench/corpus).
# Needs root (the mount and the SSH server) and the Debian packages openssh-server, openssh-client, sshfs
# (scripts/setup-deps.sh --bench). A benchmark, not a test: CI does not run it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
corpus=${TAVRIN_BENCH_CORPUS:-$here/corpus}
delays="0 1 5"
corpora="d c"
runs=2
finds=()
keyword=東京
while [ $# -gt 0 ]; do
  case $1 in
    --delays) delays=$2; shift 2 ;;
    --corpora) corpora=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --find) finds+=("$(readlink -f "$2")"); shift 2 ;;
    *) echo "share.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ ${#finds[@]} -gt 0 ] || finds=("${TAVRIN_FIND:-$repo/build-bench/app/tavrin-find}")
for f in "${finds[@]}"; do [ -x "$f" ] || { echo "share.sh: $f is not a program" >&2; exit 2; }; done
[ "$(id -u)" = 0 ] || { echo "share.sh: needs root (the mount and the SSH server)" >&2; exit 2; }
for need in /usr/sbin/sshd /usr/bin/sshfs /usr/bin/ssh-keygen /usr/bin/python3; do
  [ -x "$need" ] || { echo "share.sh: $need is missing (scripts/setup-deps.sh --bench)" >&2; exit 2; }
done
corpus=$(readlink -f "$corpus")

tmp=$(mktemp -d /tmp/tavrin-share.XXXXXX)
mnt=$tmp/mnt
mkdir -p "$mnt"
sshd_pid=""
relay_pid=""

unmount() {
  if mountpoint -q "$mnt"; then fusermount3 -u "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true; fi
}
stop_relay() {
  if [ -n "$relay_pid" ]; then kill "$relay_pid" 2>/dev/null || true; wait "$relay_pid" 2>/dev/null || true; fi
  relay_pid=""
}
cleanup() {
  unmount
  stop_relay
  if [ -n "$sshd_pid" ]; then kill "$sshd_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A free port of the high range, told by trying to listen on it.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The bound on sshfs's requests in flight (bench/share_fuse_threads.c), built for the run.
printf 'FUSE_3.2 { global: fuse_loop_mt_31; local: *; };\n' >"$tmp/fuse_versions"
libfuse=$(ls /usr/lib/*/libfuse3.so.3 2>/dev/null | head -1)
fuse_threads=""
if [ -n "$libfuse" ] && cc -O2 -shared -fPIC -o "$tmp/fuse_threads.so" "$here/share_fuse_threads.c" \
     -Wl,--version-script="$tmp/fuse_versions" "$libfuse" 2>"$tmp/cc.log"; then
  fuse_threads=$tmp/fuse_threads.so
else
  echo "share.sh: sshfs keeps libfuse's bound of 10 threads (the shim did not build: $(cat "$tmp/cc.log"))" >&2
fi

# --- the SSH server ------------------------------------------------------------
ssh-keygen -q -t ed25519 -N '' -f "$tmp/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$tmp/client_key"
cp "$tmp/client_key.pub" "$tmp/authorized_keys"
sshd_port=$(free_port)
cat >"$tmp/sshd_config" <<EOF
Port $sshd_port
ListenAddress 127.0.0.1
HostKey $tmp/host_key
AuthorizedKeysFile $tmp/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PidFile $tmp/sshd.pid
Subsystem sftp internal-sftp
EOF
mkdir -p /run/sshd
/usr/sbin/sshd -D -f "$tmp/sshd_config" -E "$tmp/sshd.log" &
sshd_pid=$!

# --- measuring -------------------------------------------------------------------
mount_share() {  # delay_ms
  relay_port=$(free_port)
  python3 "$here/share_relay.py" "$relay_port" "$sshd_port" "$1" &
  relay_pid=$!
  for _ in $(seq 50); do
    python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $relay_port)).close()" 2>/dev/null && break
    sleep 0.1
  done
  # No cache of names, attributes or contents on the client: every look at a file asks the server, as a share
  # whose files others change must. Up to 128 requests on the way at once (each of sshfs's threads waits for its
  # answer: bench/share_fuse_threads.c), on 4 SSH connections.
  LD_PRELOAD=$fuse_threads SHARE_FUSE_THREADS=128 sshfs -p "$relay_port" "root@127.0.0.1:$corpus" "$mnt" \
    -o IdentityFile="$tmp/client_key",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,LogLevel=ERROR \
    -o Ciphers=aes128-gcm@openssh.com,Compression=no \
    -o dir_cache=no,attr_timeout=0,entry_timeout=0,negative_timeout=0 \
    -o max_conns=4
  # The kernel's own bound on requests in flight to the file system (12 by default), raised where the mount's
  # connection is told: its folder in fusectl is named by the mount's device number.
  local conn=/sys/fs/fuse/connections/$(stat -c %d "$mnt")
  mountpoint -q /sys/fs/fuse/connections || mount -t fusectl none /sys/fs/fuse/connections 2>/dev/null || true
  if [ -d "$conn" ]; then
    echo 128 >"$conn/max_background"
    echo 128 >"$conn/congestion_threshold"
  fi
}

# The hits of a run with the mount's prefix put back to the local folder's, so that the two compare byte for byte.
local_form() { sed "s#^$mnt/#$corpus/#" "$1"; }

# best_of N COMMAND...: the best "seconds first peak exit" line of N runs.
best_of() {
  local n=$1 out=$tmp/out.txt best="" line; shift
  for _ in $(seq "$n"); do
    line=$(python3 "$here/share_time.py" "$out" "$@")
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best=$line; fi
  done
  echo "$best"
}

printf '| one-way delay | corpus | tavrin-find | seconds | first hit s | peak MB | best parallel `cat` s (P) | ratio | hits as local |\n'
printf '|---|---|---|---:|---:|---:|---:|---:|---|\n'
for delay in $delays; do
  mount_share "$delay"
  # The names looked up once, many at once, before anything is timed: the kernel then only checks each again with
  # the server (no cache: every open still asks it), which it does for many files at once, where a name never
  # seen is looked up one at a time per folder. Every tool meets the same names, all seen.
  for c in $corpora; do
    (cd "$corpus/$c" && ls -1) | sed "s#^#$mnt/$c/#" | tr '\n' '\0' | xargs -0 -P 128 -n 8 stat >/dev/null 2>&1 || true
  done
  for c in $corpora; do
    [ -d "$corpus/$c" ] || { echo "share.sh: $corpus/$c is missing (bench/make_corpus.py)" >&2; exit 2; }
    # The files in the order tavrin-find takes them, named in the mount, for cat.
    (cd "$corpus/$c" && ls -1) | sed "s#^#$mnt/$c/#" | tr '\n' '\0' >"$tmp/list"
    best_cat=""
    best_p=""
    for p in 16 64 128 256; do
      line=$(best_of "$runs" sh -c "xargs -0 -P $p -n 8 cat <'$tmp/list' >/dev/null")
      s=${line%% *}
      if [ -z "$best_cat" ] || awk -v a="$s" -v b="$best_cat" 'BEGIN { exit !(a < b) }'; then best_cat=$s; best_p=$p; fi
    done
    for f in "${finds[@]}"; do
      "$f" -q "$keyword" "$corpus/$c" >"$tmp/local.txt" || true
      line=$(best_of "$runs" "$f" -q "$keyword" "$mnt/$c")
      read -r secs first peak _ <<<"$line"
      same=no
      if local_form "$tmp/out.txt" | cmp -s - "$tmp/local.txt"; then same="yes ($(wc -l <"$tmp/local.txt"))"; fi
      ratio=$(awk -v a="$secs" -v b="$best_cat" 'BEGIN { printf "%.2fx", a / b }')
      printf '| %s ms | %s | %s | %s | %s | %s | %s (%s) | %s | %s |\n' "$delay" "${c^^}" "$f" "$secs" "$first" \
        "$peak" "$best_cat" "$best_p" "$ratio" "$same"
    done
  done
  unmount
  stop_relay
done
