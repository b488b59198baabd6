// The program on the real terminal: builds the machine, runs the address
// book on it, and gives the terminal back however the program ends.
#pragma once

namespace veln::terminal {

int Main(int argc, char** argv);

}  // namespace veln::terminal
