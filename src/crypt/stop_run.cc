/*
 * Shows the given lines, waits for a key and throws ProgramEnd, so control never returns.
 */
#include "crypt/stop_run.h"

#include "screen/key_reader.h"

namespace veln {

void StopRun(State& s, const std::vector<std::string>& lines) {
  TextScreen& scr = s.screen();
  for (const auto& line : lines) {
    scr.Write(line);
    scr.NewLine();
  }
  WaitAnyKey(s);
  throw ProgramEnd{kRunStopped};
}

}  // namespace veln
