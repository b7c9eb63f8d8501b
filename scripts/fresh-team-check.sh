#!/usr/bin/env bash
# Follows the README's "An index for a whole team" set-up on two fresh Debian 12 systems made here, as an
# administrator and the team's people would: a database server (db.example, 10.77.0.1) and a desktop that also
# indexes the share (ws1, 10.77.0.2), each a debootstrap chroot in a network namespace of its own, joined by a veth
# pair, so that every connection to the server is TCP with TLS over a real interface. Then checks that searches
# through the server give a scan's output, byte for byte, before and after the share changes.
#
#   sudo bash scripts/fresh-team-check.sh [FOLDER...]
#
# The FOLDERs' workbooks (default: every workbook under tests/) are copied to the share /srv/share/department on
# ws1. Needs root and the Debian mirror; installs debootstrap and iproute2 on this machine when missing. Not run by
# CI. TAVRIN_FRESH_DIR (default /var/tmp/tavrin-fresh) holds the two systems, made anew on each run, the logs and the
# window's screenshots (shots/); TAVRIN_DEB names a package already built (else scripts/package.sh builds one);
# TAVRIN_FRESH_NSPAWN=0 skips booting ws1 with systemd-nspawn to start the units through systemd.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
[ "$(id -u)" = 0 ] || {
  echo "fresh-team-check.sh: run as root (it makes chroots, mounts and network namespaces)" >&2
  exit 2
}
work="${TAVRIN_FRESH_DIR:-/var/tmp/tavrin-fresh}"
srv="$work/server" cli="$work/client"
mirror="http://deb.debian.org/debian"
nsdb=tvfresh-db nsws=tvfresh-ws
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=("$top/tests")

step() { printf '\n== %s\n' "$*" >&2; }
fail() {
  echo "fresh-team-check.sh: FAILED: $*" >&2
  exit 1
}
# Runs a command on the server or on ws1: in its own network namespace and host name, chrooted, with a clean
# environment (as a login would give).
on_db() {
  ip netns exec $nsdb unshare --uts sh -c 'hostname db.example; exec chroot "$0" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"' "$srv" "$@"
}
on_ws() {
  ip netns exec $nsws unshare --uts sh -c 'hostname ws1; exec chroot "$0" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"' "$cli" "$@"
}
# The same in this machine's network, which reaches the mirror: for apt alone.
apt_on() {
  local root="$1" name="$2"
  shift 2
  unshare --uts sh -c 'hostname "$1"; shift; exec chroot "$0" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"' "$root" "$name" "$@"
}

mounts() {
  local r
  for r in "$srv" "$cli"; do
    mountpoint -q "$r/proc" || mount -t proc proc "$r/proc"
    mountpoint -q "$r/dev" || mount --bind /dev "$r/dev"
    mountpoint -q "$r/dev/pts" || mount --bind /dev/pts "$r/dev/pts"
  done
}
unmounts() {
  local r m
  for r in "$srv" "$cli"; do
    for m in dev/pts dev proc; do
      if mountpoint -q "$r/$m"; then umount "$r/$m" || umount -l "$r/$m"; fi
    done
  done
}
nspawn_pid=""
cleanup() {
  set +e
  if [ -n "$nspawn_pid" ] && kill -0 "$nspawn_pid" 2>/dev/null; then
    nsenter -t "$(pgrep -P "$nspawn_pid" | head -1)" -a systemctl poweroff 2>/dev/null
    wait "$nspawn_pid" 2>/dev/null
  fi
  if [ -x "$srv/usr/bin/pg_ctlcluster" ] && mountpoint -q "$srv/proc"; then
    on_db pg_ctlcluster 15 main stop 2>/dev/null
  fi
  unmounts
  ip netns del $nsdb 2>/dev/null
  ip netns del $nsws 2>/dev/null
}
trap cleanup EXIT

step "this machine: debootstrap and iproute2, the package"
command -v debootstrap >/dev/null && command -v ip >/dev/null ||
  apt-get install -y debootstrap iproute2 >"$work.host-apt.log" 2>&1 || fail "apt-get install debootstrap iproute2"
deb="${TAVRIN_DEB:-}"
if [ -z "$deb" ]; then deb="$(bash "$top/scripts/package.sh" 2>"$work.package.log")" || fail "scripts/package.sh: see $work.package.log"; fi
[ -f "$deb" ] || fail "no package at $deb"

step "two fresh Debian 12 systems in $work"
ip netns del $nsdb 2>/dev/null || true
ip netns del $nsws 2>/dev/null || true
unmounts
# Never through a mount: --one-file-system keeps rm out of a /dev left bound by a run that was killed.
if findmnt -rn -o TARGET | grep -q "^$work/"; then fail "something is still mounted under $work"; fi
rm -rf --one-file-system "$srv" "$cli"
mkdir -p "$work/logs" "$work/shots"
logs="$work/logs"
debootstrap --variant=minbase bookworm "$srv" "$mirror" >"$logs/server-debootstrap.log" 2>&1 &
p1=$!
debootstrap --variant=minbase bookworm "$cli" "$mirror" >"$logs/client-debootstrap.log" 2>&1 &
p2=$!
wait $p1 || fail "debootstrap of the server: $logs/server-debootstrap.log"
wait $p2 || fail "debootstrap of ws1: $logs/client-debootstrap.log"
for r in "$srv" "$cli"; do
  printf 'deb %s bookworm main\ndeb %s bookworm-updates main\ndeb http://deb.debian.org/debian-security bookworm-security main\n' \
    "$mirror" "$mirror" >"$r/etc/apt/sources.list"
  # The services start in their own network later, not while apt runs in this machine's.
  printf '#!/bin/sh\nexit 101\n' >"$r/usr/sbin/policy-rc.d"
  chmod 0755 "$r/usr/sbin/policy-rc.d"
  printf '127.0.0.1 localhost\n10.77.0.1 db.example db\n10.77.0.2 ws1.example ws1\n' >"$r/etc/hosts"
done
echo db.example >"$srv/etc/hostname"
echo ws1 >"$cli/etc/hostname"
mounts

step "the network: a veth pair between two namespaces"
ip netns add $nsdb
ip netns add $nsws
ip link add tvfresh-db0 type veth peer name tvfresh-ws0
ip link set tvfresh-db0 netns $nsdb
ip link set tvfresh-ws0 netns $nsws
ip -n $nsdb addr add 10.77.0.1/24 dev tvfresh-db0
ip -n $nsws addr add 10.77.0.2/24 dev tvfresh-ws0
for n in $nsdb $nsws; do ip -n $n link set lo up; done
ip -n $nsdb link set tvfresh-db0 up
ip -n $nsws link set tvfresh-ws0 up

step "server, step 1: sudo apt install postgresql; the roles and the database"
apt_on "$srv" db.example apt-get update >"$logs/server-apt.log" 2>&1
apt_on "$srv" db.example apt-get install -y sudo >>"$logs/server-apt.log" 2>&1
apt_on "$srv" db.example sudo apt install -y postgresql >>"$logs/server-apt.log" 2>&1 || fail "apt install postgresql: $logs/server-apt.log"
on_db pg_ctlcluster 15 main start
on_db sh -c 'sudo -u postgres psql -v ON_ERROR_STOP=1' <<'SQL'
CREATE ROLE tavrin_owner LOGIN PASSWORD 'choose-one';
CREATE ROLE tavrin_worker LOGIN PASSWORD 'choose-another';
CREATE ROLE tavrin_search LOGIN PASSWORD 'and-a-third';
CREATE DATABASE tavrin OWNER tavrin_owner ENCODING 'UTF8' TEMPLATE template0;
SQL

conf="$srv/etc/postgresql/15/main/postgresql.conf"
step "server, step 2: listen on the team's network, TLS only (Debian's snakeoil certificate first)"
grep -q "^ssl = on" "$conf" || fail "Debian's postgresql.conf no longer has ssl = on"
sed -i "s/^#listen_addresses = 'localhost'/listen_addresses = '10.77.0.1'/" "$conf"
echo 'hostssl tavrin tavrin_owner,tavrin_worker,tavrin_search 10.77.0.0/24 scram-sha-256' >>"$srv/etc/postgresql/15/main/pg_hba.conf"
on_db pg_ctlcluster 15 main restart
on_db openssl x509 -in /etc/ssl/certs/ssl-cert-snakeoil.pem -noout -subject -ext subjectAltName,basicConstraints >&2

step "ws1: sudo apt install ./tavrin_*.deb (its Depends and Recommends from the mirror), and what the check uses"
cp "$deb" "$cli/root/"
apt_on "$cli" ws1 apt-get update >"$logs/client-apt.log" 2>&1
apt_on "$cli" ws1 apt-get install -y sudo >>"$logs/client-apt.log" 2>&1
apt_on "$cli" ws1 sh -c "cd /root && sudo apt install -y ./$(basename "$deb")" >>"$logs/client-apt.log" 2>&1 ||
  fail "apt install of the package: $logs/client-apt.log"
# A desktop's own: systemd and man; the check's: a virtual display and what drives it.
apt_on "$cli" ws1 apt-get install -y --no-install-recommends systemd man-db xvfb xauth xdotool x11-apps \
  >>"$logs/client-apt.log" 2>&1 || fail "apt-get install systemd xvfb ...: $logs/client-apt.log"
on_ws useradd -m -s /bin/bash kanri # the administrator, on a desktop of theirs
on_ws useradd -m -s /bin/bash aiko  # a person searching
on_ws useradd -m -s /bin/bash ken   # another, through the machine's service file
owner_uri='postgresql://tavrin_owner@db.example/tavrin?sslmode=verify-full'
on_ws sudo -u kanri -H sh -c 'echo "db.example:5432:tavrin:tavrin_owner:choose-one" >~/.pgpass && chmod 0600 ~/.pgpass'

step "Debian's snakeoil certificate with sslmode=verify-full"
expect_failure() { # PATTERN COMMAND...: fails, saying PATTERN
  local pattern="$1" out
  shift
  if out="$("$@" 2>&1)"; then fail "$* succeeded: $out"; fi
  grep -q -- "$pattern" <<<"$out" || fail "$* did not say \"$pattern\": $out"
  echo "as expected: $out" >&2
}
expect_failure 'root certificate file "/home/kanri/.postgresql/root.crt" does not exist' \
  on_ws sudo -u kanri -H tavrin-index migrate --db "$owner_uri"
install -D -m 0644 "$srv/etc/ssl/certs/ssl-cert-snakeoil.pem" "$cli/home/kanri/.postgresql/root.crt"
on_ws chown -R kanri: /home/kanri/.postgresql
expect_failure 'does not match host name "10.77.0.1"' \
  on_ws sudo -u kanri -H tavrin-index status --db 'postgresql://tavrin_owner@10.77.0.1/tavrin?sslmode=verify-full'
# By the name it was made for (the server's host name when postgresql was installed), and as its own CA, it
# passes: the probe reaches the server and finds no index yet.
out="$(on_ws sudo -u kanri -H tavrin-index status --db "$owner_uri" 2>&1 || true)"
grep -q 'holds no index yet' <<<"$out" || fail "snakeoil as root.crt, by its name: $out"
echo "snakeoil as root.crt, by its name: $out" >&2

step "server, step 2: the team's own CA and the server's certificate for db.example"
on_db bash -ec 'mkdir -p /root/tls && cd /root/tls
openssl req -x509 -newkey rsa:3072 -nodes -days 3650 -subj "/CN=Tavrin team CA" \
  -addext "basicConstraints=critical,CA:TRUE" -keyout ca.key -out root.crt
openssl req -newkey rsa:3072 -nodes -subj "/CN=db.example" -keyout server.key -out server.csr
openssl x509 -req -in server.csr -CA root.crt -CAkey ca.key -CAcreateserial -days 825 \
  -extfile <(echo subjectAltName=DNS:db.example) -out server.crt
sudo install -o postgres -m 0600 server.key /etc/postgresql/15/main/server.key
sudo install -m 0644 server.crt /etc/postgresql/15/main/server.crt' >"$logs/server-tls.log" 2>&1 || fail "the certificates: $logs/server-tls.log"
sed -i "s|^ssl_cert_file = .*|ssl_cert_file = '/etc/postgresql/15/main/server.crt'|; s|^ssl_key_file = .*|ssl_key_file = '/etc/postgresql/15/main/server.key'|" "$conf"
on_db pg_ctlcluster 15 main restart
ca="$srv/root/tls/root.crt"

step "ws1, step 3: the CA's certificate, tavrin-index migrate as the owner; the grants on the server"
install -m 0644 "$ca" "$cli/home/kanri/.postgresql/root.crt"
on_ws sudo -u kanri -H tavrin-index migrate --db "$owner_uri" || fail "migrate"
on_db sh -c "sudo -u postgres psql -v ON_ERROR_STOP=1 -d tavrin" <<'SQL'
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO tavrin_worker;
GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO tavrin_worker;
GRANT SELECT ON ALL TABLES IN SCHEMA public TO tavrin_search;
GRANT INSERT, UPDATE ON tavrin_jobs TO tavrin_search;
SQL

step "ws1: the share /srv/share/department (group share; hr/ and f1/hr-only.* for group hr alone)"
share="$cli/srv/share/department"
mkdir -p "$share/hr"
i=0
for f in "${folders[@]}"; do
  i=$((i + 1))
  mkdir -p "$share/f$i"
  (cd "$f" && find . -type f -iname '*.xls*' -exec cp --parents -p {} "$share/f$i/" \;)
done
find "$share/f1" -type f -iname '*.xls*' | sort | head -4 | while read -r f; do cp "$f" "$share/hr/"; done
first_book="$(find "$share/f1" -type f -iname '*.xls*' | sort | head -1)"
on_ws groupadd share
on_ws groupadd hr
on_ws chown -R root:share /srv/share
on_ws chmod -R u=rwX,g=rX,o= /srv/share
on_ws chown -R root:hr /srv/share/department/hr
# A workbook in a folder everyone lists, which only hr may open: the workers index it, aiko must get nothing of it.
hronly="hr-only.${first_book##*.}"
cp "$first_book" "$share/f1/$hronly"
on_ws chown root:hr "/srv/share/department/f1/$hronly"
on_ws chmod 0640 "/srv/share/department/f1/$hronly"
for u in kanri aiko ken; do on_ws usermod -aG share $u; done
on_ws usermod -aG hr ken
echo "$(find "$share" -type f | wc -l) files in the share" >&2

step "ws1, step 4: the service user, /etc/tavrin, the units"
on_ws sh -ex -c "
sudo useradd --system --no-create-home tavrin-index
sudo usermod -aG share,hr tavrin-index
sudo install -d -m 0750 -g tavrin-index /etc/tavrin
sudo install -m 0640 -g tavrin-index /usr/share/doc/tavrin/examples/index.env.example /etc/tavrin/index.env
echo 'db.example:5432:tavrin:tavrin_worker:choose-another' | sudo tee /etc/tavrin/pgpass >/dev/null
sudo chown tavrin-index: /etc/tavrin/pgpass && sudo chmod 0600 /etc/tavrin/pgpass
" 2>"$logs/client-step4.log"
install -m 0644 "$ca" "$cli/etc/tavrin/root.crt"
# The example names PGSSLROOTCERT for the service user, who has no home and so no ~/.postgresql/root.crt.
grep -q '^PGSSLROOTCERT=/etc/tavrin/root.crt' "$cli/etc/tavrin/index.env" ||
  echo 'PGSSLROOTCERT=/etc/tavrin/root.crt' >>"$cli/etc/tavrin/index.env"
grep -q '^TAVRIN_CRAWL_PATHS=/srv/share/department$' "$cli/etc/tavrin/index.env" || fail "index.env.example's share changed"
on_ws systemd-analyze verify /usr/lib/systemd/system/tavrin-index-worker.service \
  /usr/lib/systemd/system/tavrin-index-crawl.service || fail "systemd-analyze verify"
# What the units run, run as they run it: as tavrin-index, with index.env's variables and no others.
cat >"$cli/usr/local/sbin/as-unit" <<'EOF'
#!/bin/bash
mapfile -t vars < <(grep -E '^[A-Za-z_][A-Za-z0-9_]*=' /etc/tavrin/index.env)
exec runuser -u tavrin-index -- env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "${vars[@]}" "$@"
EOF
chmod 0755 "$cli/usr/local/sbin/as-unit"
on_ws /usr/local/sbin/as-unit /usr/bin/tavrin-index crawl -r /srv/share/department || fail "crawl"
on_ws /usr/local/sbin/as-unit /usr/bin/tavrin-index worker --until-empty >"$logs/worker-1.log" 2>&1 || fail "worker: $logs/worker-1.log"
tail -1 "$logs/worker-1.log" >&2

jobs_left() { on_db sudo -u postgres psql -d tavrin -Atc 'SELECT count(*) FROM tavrin_jobs'; }
stored() { on_db sudo -u postgres psql -d tavrin -Atc "SELECT count(*) FROM tavrin_workbooks WHERE path = '$1'"; }

step "ws1, step 5: each person's password and certificate; searches through the server against scans"
search_uri='postgresql://tavrin_search@db.example/tavrin?sslmode=verify-full'
on_ws sudo -u aiko -H sh -c 'echo "db.example:5432:tavrin:tavrin_search:and-a-third" >~/.pgpass && chmod 0600 ~/.pgpass'
on_ws sudo -u ken -H sh -c 'echo "db.example:5432:tavrin:tavrin_search:and-a-third" >~/.pgpass && chmod 0600 ~/.pgpass'
install -D -m 0644 "$ca" "$cli/home/aiko/.postgresql/root.crt"
on_ws chown -R aiko: /home/aiko/.postgresql
install -D -m 0644 "$ca" "$cli/etc/postgresql-common/tavrin-root.crt"
printf '[tavrin]\nhost=db.example\ndbname=tavrin\nuser=tavrin_search\nsslmode=verify-full\nsslrootcert=/etc/postgresql-common/tavrin-root.crt\n' \
  >"$cli/etc/postgresql-common/pg_service.conf"
chmod 0644 "$cli/etc/postgresql-common/pg_service.conf"
on_ws sudo -u aiko -H tavrin-index status --db "$search_uri" >&2 || fail "status"
# The same bytes on stdout and stderr and the same exit status as a scan of the same folder by the same person.
same_as_scan() { # USER INDEX KEYWORD
  local user="$1" index="$2" keyword="$3" a=0 b=0
  on_ws sudo -u "$user" -H tavrin-find -r --index="$index" "$keyword" /srv/share/department >"$logs/index.out" 2>"$logs/index.err" || a=$?
  on_ws sudo -u "$user" -H tavrin-find -r "$keyword" /srv/share/department >"$logs/scan.out" 2>"$logs/scan.err" || b=$?
  cmp -s "$logs/index.out" "$logs/scan.out" && cmp -s "$logs/index.err" "$logs/scan.err" && [ $a = $b ] ||
    fail "$user, $keyword through $index differs from a scan (exit $a against $b; $logs/index.* and scan.*)"
  echo "$user $keyword: $(wc -l <"$logs/index.out") hits, exit $a, the same as a scan" >&2
}
keywords=(東京 株式会社 課長 合計 a 1)
for k in "${keywords[@]}"; do same_as_scan aiko "$search_uri" "$k"; done
grep -q 'hr: cannot read the folder' "$logs/scan.err" || fail "hr/ was not refused to aiko"
grep -q "$hronly" "$logs/scan.err" || fail "$hronly was not refused to aiko"
! grep -q "/hr/\|$hronly" "$logs/index.out" || fail "aiko got hits of hr's workbooks"
for k in 東京 a; do same_as_scan ken service=tavrin "$k"; done
grep -q "/hr/" "$logs/index.out" && grep -q "$hronly" "$logs/index.out" || fail "ken, of hr, got no hit of hr's workbooks"

step "the share changes: a searcher reads and queues the changed and new files; a worker stores them"
first="$(find "$share/f1" -type f -iname '*.xls*' ! -name 'hr-only.*' | sort | head -1)"
second="$(find "$share/f1" -type f -iname '*.xls*' ! -name 'hr-only.*' | sort | sed -n 2p)"
cp "$second" "$first"                 # changed
cp "$second" "$share/f1/new-book.${second##*.}" # new
on_ws chown root:share "/srv/share/department/f1/new-book.${second##*.}"
on_ws chmod 0640 "/srv/share/department/f1/new-book.${second##*.}"
for k in "${keywords[@]:0:3}"; do same_as_scan aiko "$search_uri" "$k"; done
[ "$(jobs_left)" -ge 2 ] || fail "the searcher queued no job for the changed and new files"
on_ws /usr/local/sbin/as-unit /usr/bin/tavrin-index worker --until-empty >"$logs/worker-2.log" 2>&1 || fail "worker: $logs/worker-2.log"
tail -1 "$logs/worker-2.log" >&2
[ "$(jobs_left)" = 0 ] || fail "jobs left after the worker"
for k in "${keywords[@]:0:3}"; do same_as_scan aiko "$search_uri" "$k"; done

step "refusals over the network"
expect_failure 'no pg_hba.conf entry' on_ws sudo -u aiko -H tavrin-find --index='postgresql://tavrin_search@db.example/tavrin?sslmode=disable' x /srv/share/department
expect_failure 'password' on_ws sudo -u aiko -H env PGPASSWORD=wrong tavrin-find --index="$search_uri" x /srv/share/department

if [ "${TAVRIN_FRESH_NSPAWN:-1}" != 0 ] && command -v systemd-nspawn >/dev/null; then
  step "ws1 booted by systemd-nspawn: sudo systemctl enable --now tavrin-index-worker tavrin-index-crawl"
  cp "$second" "$share/f1/unit-book.${second##*.}"
  chgrp --reference="$share/f1" "$share/f1/unit-book.${second##*.}"
  chmod 0640 "$share/f1/unit-book.${second##*.}"
  for m in dev/pts dev proc; do umount "$cli/$m"; done
  # --keep-unit and --register=no: this machine's own init need not be systemd.
  systemd-nspawn -D "$cli" -M ws1 --keep-unit --register=no --network-namespace-path=/run/netns/$nsws --boot \
    --console=pipe </dev/null >"$logs/nspawn.log" 2>&1 &
  nspawn_pid=$!
  init=""
  for _ in $(seq 60); do
    init="$(pgrep -P $nspawn_pid | head -1 || true)"
    [ -n "$init" ] && [ "$(nsenter -t "$init" -a systemctl is-system-running 2>/dev/null)" = running ] && break
    sleep 1
  done
  [ -n "$init" ] || fail "ws1 did not boot: $logs/nspawn.log"
  nsenter -t "$init" -a sudo systemctl enable --now tavrin-index-worker tavrin-index-crawl
  for _ in $(seq 60); do
    [ "$(stored "/srv/share/department/f1/unit-book.${second##*.}")" = 1 ] && [ "$(jobs_left)" = 0 ] && break
    sleep 1
  done
  nsenter -t "$init" -a systemctl status --no-pager tavrin-index-worker tavrin-index-crawl >&2 || fail "a unit is not running"
  # The units' connections: from ws1's address, over TLS.
  conns="$(on_db sudo -u postgres psql -Atc "SELECT DISTINCT usename, client_addr, ssl, version FROM pg_stat_ssl JOIN pg_stat_activity USING (pid) WHERE usename LIKE 'tavrin%'")"
  echo "$conns" >&2
  grep -q '^tavrin_worker|10.77.0.2|t|TLS' <<<"$conns" || fail "the units' connections are not TLS from ws1: $conns"
  ! grep -q '|f|' <<<"$conns" || fail "a connection without TLS: $conns"
  [ "$(stored "/srv/share/department/f1/unit-book.${second##*.}")" = 1 ] || fail "the units did not index a new workbook"
  nsenter -t "$init" -a systemctl stop tavrin-index-worker tavrin-index-crawl
  nsenter -t "$init" -a journalctl --no-pager -u tavrin-index-worker -u tavrin-index-crawl >"$logs/units.log"
  grep 'tavrin-index:' "$logs/units.log" >&2 || true
  nsenter -t "$init" -a systemctl poweroff
  wait $nspawn_pid || true
  nspawn_pid=""
  mounts
fi

step "the window: ファイル → インデックスの場所..., the server named, 接続を試す (Xvfb)"
cat >"$cli/tmp/dialog.sh" <<'EOF'
#!/bin/bash
# The dialog is a window of its own: it is shot by its id, since popups drawn on the root window show black.
shot() { sleep "$2"; xwd -id "$(xdotool getwindowfocus)" -silent >"/tmp/shot-$1.xwd"; }
cd ~
tavrin >~/window.log 2>&1 &
pid=$!
sleep 5
xdotool key alt+f
sleep 1.5
xdotool key Up Up Return
shot dialog 2
xdotool key Down
sleep 0.5
xdotool key Tab ctrl+a
xdotool type --delay 20 "$TAVRIN_URI"
xdotool key Tab space
shot dialog-tried 6
xdotool key Return
sleep 1
kill -0 $pid || { echo "the window ended early: $(cat ~/window.log)" >&2; exit 1; }
kill $pid
wait $pid || true
EOF
chmod 0755 "$cli/tmp/dialog.sh"
for who in "aiko $search_uri" "ken service=tavrin"; do
  set -- $who
  rm -f "$cli"/tmp/shot-*.xwd "$cli/home/$1/.config/Tavrin/tavrin.ini"
  on_ws sudo -u "$1" -H LANG=ja_JP.UTF-8 TAVRIN_URI="$2" xvfb-run -a -s "-screen 0 1280x1024x24" /tmp/dialog.sh ||
    fail "the window's dialog for $1"
  grep -qxF "server=\"$2\"" "$cli/home/$1/.config/Tavrin/tavrin.ini" || fail "the dialog did not keep $2 for $1"
  for s in dialog dialog-tried; do
    if command -v convert >/dev/null; then
      convert "xwd:$cli/tmp/shot-$s.xwd" "$work/shots/$1-$s.png"
    else cp "$cli/tmp/shot-$s.xwd" "$work/shots/$1-$s.xwd"; fi
  done
done
ls "$work/shots" >&2

step "done: every check passed"
