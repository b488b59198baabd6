/* The least a program can do to show a first screen: take the terminal on
 * its standard input into raw mode, write the screen (its first argument)
 * in one write, and wait for a key. Linked statically, so that nothing is
 * loaded but the program itself. veln_pty_bench runs it with veln's own
 * first screen as the physical limit of a start.
 */
#define _DEFAULT_SOURCE
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  struct termios saved, raw;
  if (tcgetattr(0, &saved) != 0) return 1;
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(0, TCSANOW, &raw);
  if (write(1, argv[1], strlen(argv[1])) < 0) return 1;
  /* Any answers the screen asked for come in first; a 'q' ends the wait. */
  char c = 0;
  while (read(0, &c, 1) == 1 && c != 'q') {
  }
  tcsetattr(0, TCSANOW, &saved);
  return 0;
}
