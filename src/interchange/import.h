// Planning an import: which contact becomes which card of which index file.
//
// A contact fills the first empty card of its index file (TargetIndex); a
// card holding anything is never overwritten. A contact whose name and
// telephone number a card of any index file already holds is skipped. The
// problems (a character Shift-JIS cannot hold, a text longer than its
// field, no name, no empty card left) are found for every contact before
// anything is written.
#pragma once

#include <string>
#include <vector>

#include "interchange/book.h"
#include "interchange/contact.h"

namespace veln::card {

enum class OnProblem {
  kStop,  // plan everything, list the problems, write nothing
  kSkip,  // leave a contact with a problem out
  kCut,   // cut long texts at a whole character, "〓" for a character Shift-JIS lacks
};

struct Placement {
  enum class Kind { kPlaced, kAlreadyThere, kLeftOut };
  const Contact* contact = nullptr;
  Kind kind = Kind::kPlaced;
  int index = 0;                      // the index file it goes into (or is already in)
  int card = 0;                       // 0-63
  Card fields;                        // the card as it is written (Shift-JIS)
  std::vector<std::string> problems;  // UTF-8, one per problem
  bool cut = false;                   // problems that kCut mended
};

struct ImportPlan {
  std::vector<Placement> placements;        // one per contact, in order
  BookCards book;                           // the nine files after the import
  std::array<bool, kIndexCount> changed{};  // a card was added
  int placed = 0, already_there = 0, left_out = 0, problems = 0;
  // Whether the plan may be written: no problem stops it.
  bool Writable(OnProblem mode) const { return mode != OnProblem::kStop || problems == 0; }
};

ImportPlan PlanImport(const BookCards& book, const std::vector<Contact>& contacts, OnProblem mode);

}  // namespace veln::card
