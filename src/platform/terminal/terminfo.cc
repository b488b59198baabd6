/*
 * Answers capability queries from one terminfo entry shared by the whole process: loading sets a
 * flag that each lookup tests first, so without a successful load they all report absence.
 */
#include "platform/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

namespace veln::terminal {

namespace {
bool loaded = false;
}

bool LoadTerminfo(int fd) {
  // Loaded again (for another $TERM): the entry loaded before is freed.
  if (loaded && cur_term) del_curterm(cur_term);
  // Given a place for the error, setupterm returns on failure; given null it would end the
  // program.
  int err = 0;
  loaded = setupterm(nullptr, fd, &err) == OK;
  return loaded;
}

std::string TerminfoString(const char* name) {
  if (!loaded) return {};
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

int TerminfoNumber(const char* name) {
  if (!loaded) return -1;
  int n = tigetnum(const_cast<char*>(name));
  return n < 0 ? -1 : n;
}

bool TerminfoFlag(const char* name) {
  if (!loaded) return false;
  return tigetflag(const_cast<char*>(name)) > 0;
}

}  // namespace veln::terminal
