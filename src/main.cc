// veln: the address book on the real terminal.
#include <cstdio>

#ifdef VELN_HAVE_TERMINAL
#include "platform/terminal/terminal_main.h"
#endif

int main(int argc, char** argv) {
#ifdef VELN_HAVE_TERMINAL
  return veln::terminal::Main(argc, argv);
#else
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "veln: this build has no terminal console\n");
  return 2;
#endif
}
