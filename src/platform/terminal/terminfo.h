// The few things the console asks of terminfo, kept apart because the
// terminfo header defines macros with common names.
#pragma once

#include <string>

namespace veln::terminal {

// Loads the entry for $TERM; false when there is none.
bool LoadTerminfo(int fd);
// A string capability ("smcup", "kf1"), empty when absent.
std::string TerminfoString(const char* name);
// A numeric capability ("colors"), -1 when absent.
int TerminfoNumber(const char* name);
// A boolean capability ("bce"); false when absent.
bool TerminfoFlag(const char* name);

}  // namespace veln::terminal
