/*
 * Works out in memory what an import would do to the book. PlanImport copies the book and takes
 * the contacts in order: FieldOf converts each text, the cards are searched for the same contact,
 * and otherwise a free card is taken. The copy carries state from one contact to the next, so
 * input order decides who gets the last free card. Problems are gathered as messages, and Writable
 * weighs their count against the mode.
 */
#include "interchange/import.h"

#include <cstdio>

#include "interchange/charset.h"
#include "platform/sjis.h"

namespace veln::card {

namespace {

const char* const kFieldNames[kFieldCount] = {"name",        "telephone number", "fax number",
                                              "postal code", "address",          "free line"};

std::string CodePoint(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// The field's Shift-JIS bytes; problems are added to the placement, and
// mended when the mode is kCut.
std::string FieldOf(const std::string& utf8, int field, OnProblem mode, Placement& p) {
  std::string out;
  out.reserve(utf8.size());
  const std::string name = kFieldNames[field];
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t at = i;
    char32_t c = sjis::NextUtf8(utf8, i);
    if (auto b = ShiftJisOf(c)) {
      out += *b;
      continue;
    }
    std::string ch = utf8.substr(at, i - at);
    p.problems.push_back("the " + name + " holds \"" + ch + "\" (" + CodePoint(c) +
                         "), which Shift-JIS cannot hold" +
                         (mode == OnProblem::kCut ? "; written as \"〓\"" : ""));
    p.cut = p.cut || mode == OnProblem::kCut;
    out += sjis::Lit("〓");
  }
  const auto width = static_cast<std::size_t>(kFieldWidth[static_cast<std::size_t>(field)]);
  if (out.size() > width) {
    // The length grows by whole characters, so a double-byte one is not split: in a field of 5
    // bytes, three double-byte characters (6 bytes) are cut to 4.
    std::size_t keep = 0;
    while (keep < out.size() && keep + sjis::CharBytes(out, keep) <= width)
      keep += sjis::CharBytes(out, keep);
    p.problems.push_back(
        "the " + name + " is " + std::to_string(out.size()) +
        " bytes in Shift-JIS, its field holds " + std::to_string(width) +
        (mode == OnProblem::kCut ? "; cut to \"" + sjis::ToUtf8(out.substr(0, keep)) + "\"" : ""));
    p.cut = p.cut || mode == OnProblem::kCut;
    // Outside kCut the text stays longer than its field. Such a card must not reach a file: kSkip
    // leaves it out, and kStop makes the plan unwritable.
    if (mode == OnProblem::kCut) out.resize(keep);
  }
  return out;
}

bool SameContact(const Card& a, const Card& b) {
  return sjis::TrimRight(a[kName]) == sjis::TrimRight(b[kName]) &&
         sjis::TrimRight(a[kTel]) == sjis::TrimRight(b[kTel]);
}

}  // namespace

ImportPlan PlanImport(const BookCards& book, const std::vector<Contact>& contacts, OnProblem mode) {
  ImportPlan plan;
  plan.book = book;
  plan.placements.reserve(contacts.size());
  for (const Contact& c : contacts) {
    Placement p;
    // Points into the caller's vector, which must outlive the plan.
    p.contact = &c;
    p.index = TargetIndex(c);
    const std::string* texts[kFieldCount] = {&c.name,        &c.tel,     &c.fax,
                                             &c.postal_code, &c.address, &c.note};
    // The card as it would be written, mended or not: a contact imported
    // once with its texts cut is found again by the cut name.
    Placement mended;
    for (int f = 0; f < kFieldCount; ++f) {
      p.fields[static_cast<std::size_t>(f)] = FieldOf(*texts[f], f, mode, p);
      mended.fields[static_cast<std::size_t>(f)] = FieldOf(*texts[f], f, OnProblem::kCut, mended);
    }
    bool found = false;
    for (int n = 0; n < kIndexCount && !found; ++n) {
      const auto& cards = plan.book[static_cast<std::size_t>(n)];
      for (int k = 0; k < kCardCount && !found; ++k) {
        const Card& existing = cards[static_cast<std::size_t>(k)];
        // Cards without a name are passed over; otherwise a contact with neither name nor
        // telephone number would match an empty card. Cards planned earlier in this run are
        // searched too.
        if (!existing[kName].empty() && SameContact(existing, mended.fields)) {
          p.kind = Placement::Kind::kAlreadyThere;
          p.index = n;
          p.card = k;
          found = true;
        }
      }
    }
    if (found) {
      // Nothing is written for this contact, so its problems must not count and stop a kStop
      // import.
      p.problems.clear();
      p.cut = false;
      ++plan.already_there;
      plan.placements.push_back(std::move(p));
      continue;
    }
    // Cutting cannot mend a missing name or a full index file, so these leave the contact out in
    // every mode.
    bool unmendable = false;
    if (sjis::TrimRight(p.fields[kName]).empty()) {
      p.problems.push_back("the contact has no name");
      unmendable = true;
    }
    auto& cards = plan.book[static_cast<std::size_t>(p.index)];
    int free = -1;
    for (int k = 0; k < kCardCount && free < 0; ++k)
      if (IsEmptyCard(cards[static_cast<std::size_t>(k)])) free = k;
    if (free < 0) {
      p.problems.push_back(IndexDescription(p.index) + " has no empty card left");
      unmendable = true;
    }
    const bool has_problem = !p.problems.empty();
    plan.problems += static_cast<int>(p.problems.size());
    const bool leave_out = unmendable || (has_problem && mode == OnProblem::kSkip);
    if (leave_out) {
      p.kind = Placement::Kind::kLeftOut;
      ++plan.left_out;
    } else {
      p.card = free;
      // In kStop mode a contact with a mendable problem still takes its card, so later contacts
      // see the free cards that remain.
      cards[static_cast<std::size_t>(free)] = p.fields;
      plan.changed[static_cast<std::size_t>(p.index)] = true;
      ++plan.placed;
    }
    plan.placements.push_back(std::move(p));
  }
  return plan;
}

}  // namespace veln::card
