// Exporting the current index file: the format menu of the T key and the
// three formats it writes into the data directory.
//
// Every export writes the card table as it is in memory, changes not yet
// saved included, and never changes the table. The list file and the CSV
// file belong to one index file each and are written anew; the address text
// file JYUSHO.TXT is shared by all index files and only ever appended to.
// A write that fails is shown on the guide lines, naming the file, in place
// of the completion message; the file on disk then stays as it was.
#pragma once

#include <string>
#include <string_view>

#include "book/state.h"
#include "book/card.h"

namespace veln {

// The format menu: "1" the list file, "2" the CSV file, "3" the address
// text file, ESC cancels (and blanks row 25). Other keys are ignored.
void ExportMenu(State& s);

// Appends a 15-line block for every card with a name to JYUSHO.TXT.
void ExportAddressText(State& s);
// Writes the 64 cards as quoted comma-separated lines to <index file>.CSV.
void ExportCsv(State& s);
// Writes the ruled list of names, telephones, postal codes and addresses to
// <index file>.TXT.
void ExportList(State& s);

// The bytes each export writes, from rows 0-63 of a table.
std::string FormatAddressText(const CardRows& table);
std::string FormatCsv(const CardRows& table);
std::string FormatList(const CardRows& table);

// The export file beside an index file: its path with the last three
// characters replaced by `extension` ("CSV", "TXT").
std::string ExportFilePath(std::string_view index_file_path, std::string_view extension);

}  // namespace veln
