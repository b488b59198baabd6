#!/bin/sh
# Measures the terminal console side by side with abook, the Debian address
# book, in the same pseudo-terminal harness: time to the first complete
# screen, bytes for a highlight move over two rows, bytes for a full
# repaint, peak memory. Installs abook where it is missing; not run by ctest.
set -e
cd "$(dirname "$0")/.."
if ! command -v abook >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q abook
fi
[ -x build/veln_bench ] || scripts/build
exec build/veln_bench --benchmark_filter='Terminal' "$@"
