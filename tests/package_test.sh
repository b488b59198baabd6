#!/bin/sh
# The Debian package as a user meets it: packs this build with cpack, unpacks
# the package into a scratch root (dpkg-deb -x) and runs the installed veln
# as an ordinary user in tmux, starting in a directory that holds a copy of
# the demo address book. It switches to an index file that is not there yet,
# fills in a card and quits. The configuration must then be in
# ~/.config/veln/VELN_T.INI, nothing beside the installed program, and the
# index file in the directory the program was started in. A copy of the
# program in a directory of the user's own keeps VELN_T.INI beside itself.
# Exit 77 (a skip) where a tool or an ordinary user is missing.
set -u
build="$(cd "$1" && pwd)"

for tool in dpkg-deb cpack tmux; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

scratch="$(mktemp -d /tmp/veln-package-XXXXXX)"
chmod 755 "$scratch"
sock="$scratch/tmux.sock"
cleanup() {
  tmux -S "$sock" kill-server >/dev/null 2>&1
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  if [ -S "$sock" ]; then
    echo "--- the screen:"
    tmux -S "$sock" capture-pane -p -t main 2>/dev/null
  fi
  exit 1
}

# The user to run as: this one, or where this is root, nobody.
if [ "$(id -u)" = 0 ]; then
  uid=65534
  gid=65534
  if command -v setpriv >/dev/null 2>&1; then
    as_user="setpriv --reuid=$uid --regid=$gid --clear-groups"
  elif command -v runuser >/dev/null 2>&1 && [ "$(id -un "$uid" 2>/dev/null)" ]; then
    as_user="runuser -u $(id -un "$uid") --"
  else
    as_user=""
  fi
else
  uid="$(id -u)"
  gid="$(id -g)"
  as_user="env"
fi

# ---- The package and its files.
if ! (cd "$build" && cpack -G DEB -B "$scratch/pack") >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  fail "cpack could not make the package"
fi
deb="$(ls "$scratch"/pack/veln_*.deb 2>/dev/null | head -n 1)"
[ -n "$deb" ] || fail "no veln_*.deb in $scratch/pack"
echo "package: $(basename "$deb")"
root="$scratch/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
for f in usr/bin/veln usr/share/man/man1/veln.1.gz usr/share/doc/veln/README.md \
         usr/share/doc/veln/copyright usr/share/doc/veln/changelog.Debian.gz \
         usr/share/doc/veln/docs/files.md usr/share/veln/demo/ADRS_J2.DAT; do
  [ -f "$root/$f" ] || fail "the package holds no /$f"
done
if [ "$(id -u)" != 0 ]; then
  # Unpacked by this user, the program's directory is this user's: take the
  # write permission away as an installed /usr/bin is.
  chmod 555 "$root/usr/bin"
fi
if [ -z "$as_user" ]; then
  echo "skipped: running as root without setpriv or runuser, the installed program is not run"
  exit 77
fi

# ---- The user's home and the directory to start in, with the demo book.
user="$scratch/user"
home="$user/home"
work="$user/book"
mkdir -p "$home" "$work" "$user/mybin"
cp "$root"/usr/share/veln/demo/*.DAT "$work/"
cp "$root/usr/bin/veln" "$user/mybin/veln"
chown -R "$uid:$gid" "$user" || fail "chown $user"

cat >"$scratch/tmux.conf" <<'CONF'
set -g status off
set -g remain-on-exit on
set -g escape-time 0
set -g default-terminal tmux-256color
CONF

runs=0
run() {  # the program to run, as the user, in $work with a clean environment
  # Each run gets a server of its own: a new session on the socket of a
  # server that was just told to end can meet it still shutting down.
  tmux -S "$sock" kill-server >/dev/null 2>&1
  runs=$((runs + 1))
  sock="$scratch/tmux$runs.sock"
  rm -f "$user/status"
  tmux -u -S "$sock" -f "$scratch/tmux.conf" new-session -d -s main -x 80 -y 25 \
    "$as_user env -i HOME='$home' PATH=/usr/bin:/bin TERM=tmux-256color LANG=C.UTF-8 \
     sh -c 'cd \"$work\" && \"$1\"; echo \$? > \"$user/status\"'" ||
    fail "tmux could not start $1"
}
keys() { tmux -S "$sock" send-keys -t main "$@"; }
wait_for() {  # a condition, polled for up to ten seconds
  i=0
  while [ $i -lt 200 ]; do
    if eval "$1"; then return 0; fi
    sleep 0.05
    i=$((i + 1))
  done
  return 1
}
screen_has() { tmux -S "$sock" capture-pane -p -t main 2>/dev/null | grep -qF "$1"; }

# ---- The installed program.
run "$root/usr/bin/veln"
wait_for 'screen_has "<< ｺﾏﾝﾄﾞ >>"' || fail "the card view did not come up"
wait_for 'screen_has "山田"' || fail "the demo address book is not shown"
# F, three files on (常用, あ, か・が, さ・ざ), RETURN: ADRS_S2.DAT is made.
keys f Down Down Down Enter
wait_for '[ -f "$work/ADRS_S2.DAT" ]' || fail "ADRS_S2.DAT was not created in the start directory"
keys Enter Enter
wait_for 'screen_has "ﾃﾞｰﾀを入力して"' || fail "the name field did not open"
keys -l "Package Test"
keys Enter Escape
wait_for 'screen_has "Package Test"' || fail "the name is not shown"
keys q
wait_for '[ -s "$user/status" ]' || fail "the program did not end after Q"
[ "$(cat "$user/status")" = 0 ] || fail "exit status $(cat "$user/status")"

config="$home/.config/veln/VELN_T.INI"
[ -f "$config" ] || fail "no $config; the home holds: $(cd "$home" && find . | tr '\n' ' ')"
expected="$(printf '[Veln_T]\r\nDATA=.\\\r\n\r\n' | od -An -tx1)"
[ "$(od -An -tx1 "$config")" = "$expected" ] || fail "VELN_T.INI holds $(od -c "$config")"
[ "$(stat -c %a "$home/.config/veln")" = 700 ] || fail "~/.config/veln is not the user's alone"
[ "$(stat -c %u "$config")" = "$uid" ] || fail "VELN_T.INI belongs to another user"
[ ! -e "$root/usr/bin/VELN_T.INI" ] || fail "VELN_T.INI was written beside the installed program"
head -c 14 "$work/ADRS_S2.DAT" | od -c | grep -q 'P   a   c   k' ||
  fail "the card did not reach ADRS_S2.DAT: $(head -c 40 "$work/ADRS_S2.DAT" | od -c)"
[ "$(stat -c %s "$work/ADRS_S2.DAT")" = 780 ] || fail "ADRS_S2.DAT is $(stat -c %s "$work/ADRS_S2.DAT") bytes"
echo "installed: the configuration in ~/.config/veln, ADRS_S2.DAT in the start directory"

# ---- A copy in a directory of the user's own keeps the file beside itself.
run "$user/mybin/veln"
wait_for 'screen_has "<< ｺﾏﾝﾄﾞ >>"' || fail "the copy did not start"
keys q
wait_for '[ -s "$user/status" ]' || fail "the copy did not end after Q"
[ -f "$user/mybin/VELN_T.INI" ] || fail "the copy kept no VELN_T.INI beside itself"
echo "copy: VELN_T.INI beside the program"
echo "passed"
