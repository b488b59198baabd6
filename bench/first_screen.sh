#!/bin/sh
# Start-up side by side: veln, abook (the Debian address book) and the
# limit (a static program that writes veln's own first screen in one write)
# started in turn in the C pty harness, the order rotated and shuffled each
# round. Prints the time from the start to the first complete screen, the
# processor time and the peak memory (VmHWM) by then, each as the median
# with the least and the most, and veln's paired ratios against the others.
#
#   bench/first_screen.sh [ROUNDS [NAME=PROGRAM...]]   (200 rounds unless given)
#
# Each NAME=PROGRAM is another build of veln started alongside, on the same
# book (how a change was measured against the build before it).
#
# VELN_SCREENS=DIR keeps each program's first screen there (NAME.screen).
#
# Installs abook where it is missing; not run by ctest.
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
rounds=${1:-200}
[ $# -gt 0 ] && shift
if ! command -v abook >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q abook
fi
[ -d build ] || scripts/build
cmake --build build -t veln veln_pty_bench veln_first_screen_limit >/dev/null

dir=$(mktemp -d "${TMPDIR:-/tmp}/veln-first-screen-XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/program" "$dir/data"
printf '[Veln_T]\r\nDATA=D:\\\r\n\r\n' >"$dir/program/VELN_T.INI"
# 64 cards of six fields, the first three filled in.
{
  printf '%s\r\n' 山田太郎 03-1234-5678 03-1234-5679 100-0001 東京都千代田区千代田1-1 友人
  printf '%s\r\n' 鈴木花子 06-9876-5432 '' 530-0001 大阪府大阪市北区梅田1-1 ''
  printf '%s\r\n' 田中一郎 011-111-2222 '' 060-0001 北海道札幌市中央区北1条西1 仕事
  i=3
  while [ $i -lt 64 ]; do printf '\r\n\r\n\r\n\r\n\r\n\r\n'; i=$((i + 1)); done
} | iconv -f UTF-8 -t CP932 >"$dir/data/ADRS_J2.DAT"
cat >"$dir/addressbook" <<'BOOK'
[format]
program=abook
version=0.6.1

[0]
name=Yamada Taro
email=taro@example.com
phone=03-1234-5678

[1]
name=Suzuki Hanako
email=hanako@example.com
phone=06-9876-5432

[2]
name=Tanaka Ichiro
email=ichiro@example.com
phone=011-111-2222
BOOK
: >"$dir/abookrc"

# The programs run from copies, as a package installs them: a file just
# written by the linker measured 4 per cent slower to start than a copy of
# itself, whatever the directory.
mkdir "$dir/bin"
cp "$root/build/veln" "$dir/bin/veln"
cp "$root/build/veln_first_screen_limit" "$dir/bin/limit"
cd "$dir"
veln_env="LANG=C.UTF-8 HOME=$dir VELN_PROGRAM_DIR=$dir/program VELN_DRIVE_D=$dir/data VELN_DRIVE_P=$dir/program"
others=""
for variant in "$@"; do
  program=${variant#*=}
  case $program in /*) ;; *) program=$root/$program ;; esac
  cp "$program" "$dir/bin/${variant%%=*}"
  others="$others ; ${variant%%=*} $veln_env $dir/bin/${variant%%=*}"
done
# The words of the environment and the variants are split on purpose.
# shellcheck disable=SC2086
"$root/build/veln_pty_bench" -n "$rounds" ${VELN_SCREENS:+-d "$VELN_SCREENS"} \
  veln $veln_env "$dir/bin/veln" ';' \
  abook LANG=C.UTF-8 HOME="$dir" /usr/bin/abook --datafile "$dir/addressbook" \
    --config "$dir/abookrc" ';' \
  limit "$dir/bin/limit" @screen:veln $others
