#include "crypt/stop_run.h"

#include "screen/key_reader.h"

namespace veln {

void StopRun(State& s, const std::vector<std::string>& lines) {
  TextScreen& scr = s.screen();
  for (const auto& line : lines) {
    scr.Write(line);
    scr.NewLine();
  }
  try {
    WaitAnyKey(s);
  } catch (const ConsoleClosed&) {
    // Closed at the message: still a run that stopped.
  }
  throw ProgramEnd{kRunStopped};
}

}  // namespace veln
