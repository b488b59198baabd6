// Other programs and other people's files: a second copy on the same data
// directory, a file changed behind the program's back, names that differ
// only in letter case, links at the program's own names, permissions and
// ACLs, and a directory the program may not write.
//
// "Another program" is a second address book on the same directory, run
// from inside the first one's wait for a key (the first one is still
// running then, exactly as a second terminal would see it).
#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "crypt/encrypted_files.h"
#include "crypt/key_stream.h"
#include "screen/key_reader.h"
#include "store/index_file.h"
#include "support/card_fixtures.h"
#include "support/full_disk.h"
#include "support/other_user.h"
#include "support/test_program.h"

namespace veln::test {
namespace {

namespace fs = std::filesystem;

// Runs whole address books inside the test process, on scratch data directories, and checks the
// files and screens they leave when another program, a link, a permission or a full disk gets in
// the way. A test writes files and queues keys, then calls Run, which uses the keys up. The
// keyboard's before_key hook is called at each wait for a key, and through it a test changes a
// file or runs a second TestProgram in the middle of a run. Two programs share a directory when a
// drive letter of one is mapped to the data path of the other.
constexpr std::size_t npos = std::string::npos;

// Runs `during` once, at the first key the program waits for.
void AtFirstKey(TestProgram& p, std::function<void()> during) {
  // The flag sits behind a shared_ptr because a lambda that is not mutable cannot change its own
  // copies, and so that copies of the hook share one flag.
  auto done = std::make_shared<bool>(false);
  p.hm.keyboard.before_key = [done, during = std::move(during)] {
    // The flag is set before `during` runs, so a wait reached from inside it, or one after it has
    // thrown, does not start it again.
    if (*done) return;
    *done = true;
    during();
  };
}

// Collects rows 1-25 at every key the program waits for.
void RecordScreens(TestProgram& p, std::string& screens) {
  // Takes the program's single hook slot, so it cannot be combined with AtFirstKey on the same
  // program. Both references must outlive Run. What is drawn after the last wait is not recorded.
  p.hm.keyboard.before_key = [&p, &screens] { screens += p.Rows(1, 25) + "----\n"; };
}

// Keys that type `text` into the name of the selected card and leave the field editor.
void EditName(TestProgram& p, std::string_view text) {
  // Only queues keys: the edit happens during Run, and keys queued after this call follow it.
  p.Keys({keys::kReturn, keys::kReturn}).Type(text).Keys({keys::kReturn, keys::kEsc});
}

// The password must be the one the tests type, "12ab", and one that SeedValue accepts, since its
// result is dereferenced unchecked.
std::string Encrypted(const std::string& plain) {
  return EncipherIndexFile(plain, "12ab", *SeedValue("12ab"));
}

// Both programs of a test live in this process, so the holder that a refusal names has the test's
// own process id.
std::string Pid() { return "pid " + std::to_string(getpid()); }

struct stat Stat(const fs::path& p) {
  // lstat looks at a link itself, not at its target. A failure is recorded but does not stop the
  // test, and the caller then gets a zeroed struct.
  struct stat st {};
  EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
  return st;
}

// ---------------------------------------------------------------------------
// One program per data directory.

TEST(OneProgramPerDirectory, ASecondAddressBookIsRefusedAndNoEditIsUndone) {
  TestProgram first;
  first.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  TestProgram second;
  // From here the second program's D: is the first one's directory; its own scratch directory goes
  // unused.
  second.hm.drive_map['D'] = first.data.path();
  // -2 is none of the codes expected in these tests (-1 means still running), so a hook that never
  // ran fails the check below.
  int second_code = -2;
  bool second_opened = false;
  std::string second_screen;
  AtFirstKey(first, [&] {
    EditName(second, "edited");
    second.Keys({"q"});
    second_code = second.Run();
    // Read after Run has returned: the flag still tells whether the card view was reached, as the
    // third program below shows.
    second_opened = second.state.CardViewRunning;
    second_screen = second.Rows(1, 25);
  });
  first.Keys({"q"});
  EXPECT_EQ(first.Run(), 0);

  EXPECT_FALSE(second_opened) << second_screen;
  EXPECT_EQ(second_code, 1);
  EXPECT_NE(second_screen.find("他のﾌﾟﾛｸﾞﾗﾑが使っています"), npos) << second_screen;
  EXPECT_NE(second_screen.find(Pid() + " veln"), npos) << second_screen;
  // Whichever ran, no edit was silently undone by the other's quit.
  const std::string saved = first.ReadData("ADRS_J2.DAT");
  // Still checked when the refusal above has failed, to tell a mere second opening from a lost
  // edit.
  if (second_opened) {
    EXPECT_NE(saved.find("edited"), npos) << "the first program's Q reverted the second's edit";
  } else {
    // With the second refused and the first unedited, nobody had a reason to write, so the file
    // must match byte for byte.
    EXPECT_EQ(saved, TestProgram::NumberedIndexFile());
  }
  // Once the first has ended, the directory is free again.
  TestProgram third;
  third.hm.drive_map['D'] = first.data.path();
  third.Keys({"q"});
  EXPECT_EQ(third.Run(), 0);
  EXPECT_TRUE(third.state.CardViewRunning);
}

TEST(OneProgramPerDirectory, TheEncryptionRunsAreRefusedOnAHeldDirectory) {
  // For /E the holder is an address book on a plain file; for /D it is another /D run, which needs
  // an encrypted file to start from.
  for (const char* run : {"/E", "/D"}) {
    SCOPED_TRACE(run);
    TestProgram first;
    first.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
    if (std::string_view(run) == "/D") {
      // Encrypts the directory in a run of its own, which has ended and given up its hold before
      // `first` starts.
      TestProgram enc;
      enc.hm.drive_map['D'] = first.data.path();
      enc.Type("12ab").Keys({keys::kReturn, "x"});
      ASSERT_EQ(enc.Run("/E"), 0);
    }
    // Compared only in the /D round.
    const std::string cod_before = first.ReadData("ADRS_J2.COD");
    TestProgram second;
    second.hm.drive_map['D'] = first.data.path();
    int code = -2;
    std::string screen;
    // The first program: a /D run waiting for its password, or an address book.
    AtFirstKey(first, [&] {
      // The password is queued although a refusal should come: a run wrongly let in would have all
      // it needs to change the files, and the checks below would see it.
      second.Type("12ab").Keys({keys::kReturn, "x"});
      code = second.Run(run);
      screen = second.Rows(1, 25);
    });
    if (std::string_view(run) == "/D") {
      first.Keys({"x"});
      first.Run("/D");  // waits for the password: the first key runs the second
    } else {
      first.Keys({"q"});
      first.Run();
    }
    EXPECT_EQ(code, 1);
    EXPECT_NE(screen.find("他のﾌﾟﾛｸﾞﾗﾑが使っています"), npos) << screen;
    EXPECT_NE(screen.find(Pid()), npos) << screen;
    if (std::string_view(run) == "/E") {
      // A refused /E must leave neither an encrypted file nor a changed plain one.
      EXPECT_FALSE(first.DataExists("ADRS_J2.COD"));
      EXPECT_EQ(first.ReadData("ADRS_J2.DAT"), TestProgram::NumberedIndexFile());
    } else {
      EXPECT_EQ(first.ReadData("ADRS_J2.COD"), cod_before);
    }
  }
}

TEST(OneProgramPerDirectory, PToADirectoryAnotherProgramHoldsIsRefused) {
  TestProgram holder;  // holds its own D:
  TestProgram p;       // on its own D:, with the holder's directory as E:
  p.hm.drive_map['E'] = holder.data.path();
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  std::string screens;
  int code = -2;
  AtFirstKey(holder, [&] {
    // The recorder goes on p and the one-shot hook on the holder, so neither replaces the other.
    RecordScreens(p, screens);
    // Three Del keys clear the three characters of "D:\" before the new path is typed.
    p.Keys({"p", keys::kDel, keys::kDel, keys::kDel}).Type("E:\\").Keys({keys::kReturn, "x", "q"});
    code = p.Run();
  });
  holder.Keys({"q"});
  holder.Run();
  EXPECT_EQ(code, 0);
  // The refused move must leave no trace: neither the directory in use nor the DATA line of the
  // configuration may name E:.
  EXPECT_EQ(p.state.DataDirectory, "D:\\");
  EXPECT_NE(screens.find("他のﾌﾟﾛｸﾞﾗﾑが使っています"), npos) << screens;
  EXPECT_NE(screens.find(Pid()), npos) << screens;
  EXPECT_NE(p.ReadConfigFile().find("DATA=D:\\"), npos);
  // p has numbered cards loaded and the holder has none, so a table written to the wrong directory
  // would show here.
  EXPECT_EQ(holder.ReadData("ADRS_J2.DAT"), EmptyIndexFile());  // the holder's own, untouched
}

TEST(OneProgramPerDirectory, PMovesTheHoldToTheNewDirectory) {
  TestProgram p;  // D: its own, E: another free directory
  ScratchDir other;
  p.hm.drive_map['E'] = other.path();
  // Both start at the failing value, so a probe that never ran cannot pass for a good result.
  bool old_free = false, new_free = true;
  p.Keys({"p", keys::kDel, keys::kDel, keys::kDel}).Type("E:\\").Keys({keys::kReturn});
  p.Keys({"q"});
  bool checked = false;
  p.hm.keyboard.before_key = [&] {
    // Waits until the move has taken effect and then probes once. The probe has to run inside p's
    // wait, because p lets go of its directory when it ends.
    if (checked || p.state.DataDirectory != "E:\\") return;
    checked = true;
    // Tries a fresh program on each directory. It should open the old one and be turned away from
    // the new one; `free` points to the flag that belongs to the directory.
    for (auto [dir, free] : {std::pair{p.data.path(), &old_free}, {other.path(), &new_free}}) {
      TestProgram q;
      q.hm.drive_map['D'] = dir;
      q.Keys({"q", "x"});
      q.Run();
      *free = q.state.CardViewRunning;
    }
  };
  EXPECT_EQ(p.Run(), 0);
  ASSERT_TRUE(checked);
  EXPECT_TRUE(old_free) << "the old directory is still held";
  EXPECT_FALSE(new_free) << "the new directory is not held";
}

// ---------------------------------------------------------------------------
// A file changed by another program after it was loaded.

TEST(ChangedElsewhere, AnUnchangedTableIsNotWritten) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  const std::string theirs = IndexFileOf({7, 8, 9});
  // At the first key the table is already loaded, so this write comes behind the program's back.
  AtFirstKey(p, [&] { p.WriteData("ADRS_J2.DAT", theirs); });
  p.Keys({"q"});
  EXPECT_EQ(p.Run(), 0);
  EXPECT_EQ(p.ReadData("ADRS_J2.DAT"), theirs) << "Q wrote back the table it had loaded";

  // Nothing changed anywhere: the file is not even touched.
  TestProgram q;
  q.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  const struct stat before = Stat(q.DataPath("ADRS_J2.DAT"));
  // Switches to the next file and back before quitting, so saving on a file switch is covered as
  // well as saving on Q.
  q.Keys({"f", keys::kRight, keys::kReturn, "f", keys::kLeft, keys::kReturn, "q"});
  EXPECT_EQ(q.Run(), 0);
  const struct stat after = Stat(q.DataPath("ADRS_J2.DAT"));
  // A new file put in place of the old one would change the inode, and a rewrite in place would
  // change the modification time, so both are compared.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST(ChangedElsewhere, AnEditedTableAsksBeforeOverwriting) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  const std::string theirs = IndexFileOf({7, 8, 9});
  // Queued before the quit keys, so the table differs from what was loaded by the time Q is read.
  EditName(p, "mine");
  // The other program writes while the user is about to quit.
  p.Keys({"q", "n", "x", "q", "y"});
  std::string screens;
  p.hm.keyboard.before_key = [&] {
    // Pending counts the keys not yet read. Five are queued after the edit, so 5 means the edit is
    // done and the first "q" comes next: the other program writes after the load and before the
    // save.
    if (p.hm.keyboard.Pending() == 5) p.WriteData("ADRS_J2.DAT", theirs);
    screens += p.Rows(24, 25) + "----\n";
  };
  const int code = p.Run();
  // N keeps their file and every card in memory; the second Q asks again, Y overwrites.
  const std::size_t asked = screens.find("上書きしますか");
  // Stops here if there was no question, as the search from asked + 1 below needs a real position.
  ASSERT_NE(asked, npos) << "Q overwrote another program's file without asking\n" << screens;
  EXPECT_NE(screens.find("他のﾌﾟﾛｸﾞﾗﾑが書き換えました"), npos) << screens;
  EXPECT_NE(screens.find("上書きしますか", asked + 1), npos) << screens;
  EXPECT_EQ(code, 0);
  EXPECT_NE(p.ReadData("ADRS_J2.DAT").find("mine"), npos);
}

TEST(ChangedElsewhere, DecliningKeepsTheirFileAndTheCards) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  const std::string theirs = IndexFileOf({7, 8, 9});
  EditName(p, "mine");
  p.Keys({"q", "n", "x"});
  p.hm.keyboard.before_key = [&] {
    // Three keys follow the edit here, so 3 is the wait just before "q".
    if (p.hm.keyboard.Pending() == 3) p.WriteData("ADRS_J2.DAT", theirs);
  };
  // The keys run out while the program is still open, which Run reports as -1 instead of an exit
  // code.
  EXPECT_EQ(p.Run(), -1);  // still running, back in the card view
  EXPECT_EQ(p.ReadData("ADRS_J2.DAT"), theirs);
  // The declined save must not drop the edit: it is still in memory and can be saved later.
  EXPECT_NE(p.state.CardTable[0][kName].find("mine"), npos);
}

TEST(ChangedElsewhere, AClosedConsoleDoesNotOverwriteIt) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  const std::string theirs = IndexFileOf({7, 8, 9});
  EditName(p, "mine");
  // This key is never read. It only makes the wait after the edit recognizable, as the one with a
  // single key pending.
  p.Keys({"x"});
  p.hm.keyboard.before_key = [&] {
    if (p.hm.keyboard.Pending() != 1) return;
    p.WriteData("ADRS_J2.DAT", theirs);
    // Thrown out of the wait for a key, as if the terminal had gone away with an edit unsaved.
    throw ConsoleClosed{};
  };
  EXPECT_EQ(p.Run(), 1);  // not saved: there is nobody to ask
  EXPECT_EQ(p.ReadData("ADRS_J2.DAT"), theirs);
}

// ---------------------------------------------------------------------------
// Names that differ only in letter case.

struct TwoNamesCase {
  // One way of writing a file, with the two spellings that stand in its way. `run` queues the
  // keys, runs the program and checks the exit code where the case fixes one.
  const char* what;
  const char* upper;
  const char* lower;
  std::function<void(TestProgram&)> run;
};

TEST(TwoNamesForOne, EveryWriteIsRefusedNamingBoth) {
  const std::string index = TestProgram::NumberedIndexFile();
  // The two files differ in content, so a write to either, or a swap of them, is noticed.
  const std::string other = IndexFileOf({5, 6});
  const TwoNamesCase cases[] = {
      {"/E", "ADRS_J2.DAT", "adrs_j2.dat",
       [](TestProgram& p) {
         p.Type("12ab").Keys({keys::kReturn, "x"});
         EXPECT_EQ(p.Run("/E"), 1);
       }},
      {"/D over two plain files", "ADRS_J2.DAT", "adrs_j2.dat",
       [](TestProgram& p) {
         // /D needs an encrypted file to read. It is made directly, since an /E run would itself
         // be refused here.
         p.WriteData("ADRS_J2.COD", Encrypted(TestProgram::NumberedIndexFile()));
         p.Type("12ab").Keys({keys::kReturn, "x"});
         EXPECT_EQ(p.Run("/D"), 1);
       }},
      {"Q after an edit", "ADRS_J2.DAT", "adrs_j2.dat",
       [](TestProgram& p) {
         EditName(p, "typed");
         // Run gives 1 and not -1, so the program did end, with the edit in neither file.
         p.Keys({"q", "Q"});
         EXPECT_EQ(p.Run(), 1);
       }},
      {"T 2", "ADRS_J2.CSV", "adrs_j2.csv",
       [](TestProgram& p) {
         p.Keys({"t", "2", "x"});
         p.Run();
       }},
      {"T 1", "ADRS_J2.TXT", "adrs_j2.txt",
       [](TestProgram& p) {
         p.Keys({"t", "1", "x"});
         p.Run();
       }},
      {"T 3", "JYUSHO.TXT", "jyusho.txt",
       [](TestProgram& p) {
         p.Keys({"t", "3", "x"});
         p.Run();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram p;
    // The export cases need an index file to export from. Where the index file is itself one of
    // the two names, the next line writes it.
    if (!std::string_view(c.upper).starts_with("ADRS_J2.DAT")) p.WriteData("ADRS_J2.DAT", index);
    p.WriteData(c.upper, index);
    p.WriteData(c.lower, other);
    std::string screens;
    RecordScreens(p, screens);
    c.run(p);
    // The hook sees the screen only before a key is read, so a message drawn just before the
    // program ends has to be added here.
    screens += p.Rows(1, 25);
    // The message must give both spellings, upper case first, as in "ADRS_J2.DAT と adrs_j2.dat".
    EXPECT_NE(screens.find(std::string(c.upper) + " と " + c.lower), npos) << screens;
    EXPECT_EQ(p.ReadData(c.upper), index);
    EXPECT_EQ(p.ReadData(c.lower), other);
    if (std::string_view(c.what) == "/E") {
      EXPECT_FALSE(p.DataExists("ADRS_J2.COD"));
    }
  }
}

// ---------------------------------------------------------------------------
// Links at the program's own names.

TEST(Links, AnExportReplacesALinkInsteadOfWritingThroughIt) {
  for (const char* key : {"1", "2"}) {
    SCOPED_TRACE(key);
    TestProgram p;
    ScratchDir victim;
    Spit(victim.path() / "important.txt", "important");
    const char* name = std::string_view(key) == "1" ? "ADRS_J2.TXT" : "ADRS_J2.CSV";
    // The link has the export's own name, so opening that name for writing would overwrite the
    // victim file.
    fs::create_symlink(victim.path() / "important.txt", p.DataPath(name));
    p.Keys({"t", key, "x", "q"});
    EXPECT_EQ(p.Run(), 0);
    EXPECT_EQ(Slurp(victim.path() / "important.txt"), "important");
    // symlink_status does not follow links, so this holds only if the link itself has given way to
    // a real file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p.DataPath(name))));
    EXPECT_NE(p.ReadData(name).size(), 0u);
  }
}

TEST(Links, AnUnchangedTableIsNotWrittenThroughALink) {
  TestProgram p;
  ScratchDir elsewhere;
  // The text is no index file and goes on after a \x1A, so loading it as a table and writing that
  // back would be expected to change it.
  const std::string notes = "not an index file\x1A after its end";
  Spit(elsewhere.path() / "notes.txt", notes);
  fs::create_symlink(elsewhere.path() / "notes.txt", p.DataPath("ADRS_J2.DAT"));
  p.Keys({"q"});
  EXPECT_EQ(p.Run(), 0);
  EXPECT_EQ(Slurp(elsewhere.path() / "notes.txt"), notes);
}

TEST(Links, AnIndexFileIsWrittenThroughALinkToTheUsersOwnRegularFile) {
  TestProgram p;
  ScratchDir elsewhere;
  Spit(elsewhere.path() / "J2.DAT", TestProgram::NumberedIndexFile());
  fs::create_symlink(elsewhere.path() / "J2.DAT", p.DataPath("ADRS_J2.DAT"));
  EditName(p, "typed");
  p.Keys({"q"});
  EXPECT_EQ(p.Run(), 0);
  // Unlike an export, a save keeps the link and puts the new table in its target.
  EXPECT_TRUE(fs::is_symlink(p.DataPath("ADRS_J2.DAT")));
  EXPECT_NE(Slurp(elsewhere.path() / "J2.DAT").find("typed"), npos);
}

TEST(Links, NothingIsWrittenThroughALinkToAnotherUsersFile) {
  // Provides `nobody`, whose ids the chown below uses; giving a file away takes privileges.
  VELN_REQUIRE_OTHER_USER(nobody);
  struct Case {
    const char* what;
    const char* name;
    std::function<void(TestProgram&)> keys;
    // Q ends with 1 because an edit stays unsaved; T 3 ends with 0 because the cards were not
    // changed.
    int code;
  } cases[] = {
      {"Q", "ADRS_J2.DAT",
       [](TestProgram& p) {
         EditName(p, "typed");
         p.Keys({"q", "Q"});
       },
       1},
      {"T 3", "JYUSHO.TXT",
       [](TestProgram& p) {
         p.Keys({"t", "3", "x", "q"});
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram p;
    p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
    ScratchDir theirs;
    const fs::path target = theirs.path() / "theirs.txt";
    Spit(target, TestProgram::NumberedIndexFile());
    ASSERT_EQ(chown(target.c_str(), nobody->uid, nobody->gid), 0);
    // Everyone may write the target, so the file mode would not stop the program: the refusal has
    // to come from whose file it is.
    chmod(target.c_str(), 0666);
    // create_symlink fails on a name that exists, so the index file written above must go first.
    // Where the name is not there, remove does nothing.
    fs::remove(p.DataPath(c.name));
    fs::create_symlink(target, p.DataPath(c.name));
    std::string screens;
    RecordScreens(p, screens);
    c.keys(p);
    EXPECT_EQ(p.Run(), c.code);
    EXPECT_EQ(Slurp(target), TestProgram::NumberedIndexFile());
    EXPECT_NE(screens.find("ﾘﾝｸ"), npos) << screens;
  }
}

// ---------------------------------------------------------------------------
// Permissions, ACLs and extended attributes.

std::string AclText(const fs::path& p) {
  acl_t acl = acl_get_file(p.c_str(), ACL_TYPE_ACCESS);
  // Compared before and after a save, this text still matches where the file system has no ACLs.
  if (!acl) return "no ACL";
  // The text and the ACL are separate allocations, and each is released with acl_free.
  char* text = acl_to_any_text(acl, nullptr, ',', 0);
  std::string out = text ? text : "";
  acl_free(text);
  acl_free(acl);
  return out;
}

void SetAcl(const fs::path& p, const char* text) {
  // A failed ASSERT returns from this function only, and the calling test goes on.
  acl_t acl = acl_from_text(text);
  ASSERT_NE(acl, nullptr);
  ASSERT_EQ(acl_set_file(p.c_str(), ACL_TYPE_ACCESS, acl), 0) << strerror(errno);
  acl_free(acl);
}

// Masks off the file type and keeps the permission, setuid, setgid and sticky bits.
mode_t Mode(const fs::path& p) { return Stat(p).st_mode & 07777; }

TEST(Permissions, ASaveKeepsTheModeTheAclAndTheExtendedAttributes) {
  TestProgram p;
  const fs::path j2 = p.DataPath("ADRS_J2.DAT");
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  chmod(j2.c_str(), 0600);
  SetAcl(j2, "user::rw-,user:nobody:rw-,group::---,mask::rw-,other::---");
  ASSERT_EQ(setxattr(j2.c_str(), "user.veln.test", "kept", 4, 0), 0) << strerror(errno);
  const std::string acl = AclText(j2);
  // Read after the ACL is set, because with an ACL the group bits show its mask: rw- there turns
  // 0600 into 0660.
  const mode_t mode = Mode(j2);
  EditName(p, "typed");
  p.Keys({"q"});
  EXPECT_EQ(p.Run(), 0);
  ASSERT_NE(p.ReadData("ADRS_J2.DAT").find("typed"), npos);
  EXPECT_EQ(Mode(j2), mode);
  EXPECT_EQ(AclText(j2), acl);
  // The attribute is stored as four bytes without a terminator; the zeroed buffer supplies the one
  // EXPECT_STREQ needs.
  char value[16] = {};
  EXPECT_EQ(getxattr(j2.c_str(), "user.veln.test", value, sizeof value), 4);
  EXPECT_STREQ(value, "kept");
}

TEST(Permissions, EncryptedFilesCarryTheIndexFilesPermissionsBothWays) {
  // Under this mask a file created in the usual way gets 0644, which differs from both modes
  // below, so a match means the mode was carried over. The mask belongs to the whole process and
  // is put back at the end.
  const mode_t old_mask = umask(022);
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  p.WriteData("ADRS_A2.DAT", TestProgram::NumberedIndexFile());
  chmod(p.DataPath("ADRS_J2.DAT").c_str(), 0600);
  chmod(p.DataPath("ADRS_A2.DAT").c_str(), 0640);
  p.Type("12ab").Keys({keys::kReturn, "x"});
  EXPECT_EQ(p.Run("/E"), 0);
  EXPECT_EQ(Mode(p.DataPath("ADRS_J2.COD")), 0600u);
  EXPECT_EQ(Mode(p.DataPath("ADRS_A2.COD")), 0640u);
  TestProgram q;
  // q works in p's directory, so the paths checked below still come from p.
  q.hm.drive_map['D'] = p.data.path();
  q.Type("12ab").Keys({keys::kReturn, "x"});
  EXPECT_EQ(q.Run("/D"), 0);
  EXPECT_EQ(Mode(p.DataPath("ADRS_J2.DAT")), 0600u);
  EXPECT_EQ(Mode(p.DataPath("ADRS_A2.DAT")), 0640u);
  umask(old_mask);
}

TEST(Permissions, AnExportTakesItsIndexFilesPermissions) {
  const mode_t old_mask = umask(022);
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  chmod(p.DataPath("ADRS_J2.DAT").c_str(), 0600);
  p.Keys({"t", "1", "x", "t", "2", "x", "t", "3", "x", "q"});
  EXPECT_EQ(p.Run(), 0);
  // Restored before the loop, since a failed ASSERT there leaves the test at once.
  umask(old_mask);
  for (const char* name : {"ADRS_J2.TXT", "ADRS_J2.CSV", "JYUSHO.TXT"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(p.DataExists(name));
    EXPECT_EQ(Mode(p.DataPath(name)), 0600u);
  }
}

TEST(Permissions, RootKeepsAnotherUsersFileTheirs) {
  VELN_REQUIRE_OTHER_USER(nobody);
  TestProgram p;
  const fs::path j2 = p.DataPath("ADRS_J2.DAT");
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  ASSERT_EQ(chown(j2.c_str(), nobody->uid, nobody->gid), 0);
  chmod(j2.c_str(), 0640);
  // Run as root, a save that made a new file would leave it owned by root unless the owner is set
  // again. The export is created from nothing and must take the same owner, group and mode.
  EditName(p, "typed");
  p.Keys({"t", "2", "x", "q"});
  EXPECT_EQ(p.Run(), 0);
  for (const char* name : {"ADRS_J2.DAT", "ADRS_J2.CSV"}) {
    SCOPED_TRACE(name);
    const struct stat st = Stat(p.DataPath(name));
    EXPECT_EQ(st.st_uid, nobody->uid);
    EXPECT_EQ(st.st_gid, nobody->gid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

// ---------------------------------------------------------------------------
// A file the program may write in a directory it may not, and hard links.

// Makes the scratch directories of a test program reachable for another
// user: the data directory stays root's and not writable by others.
void OpenToOthers(TestProgram& p) {
  for (const fs::path& dir : {p.data.path(), p.program.path()}) chmod(dir.c_str(), 0755);
}

TEST(WrittenInPlace, AWritableFileInADirectoryThatIsNotIsSaved) {
  VELN_REQUIRE_OTHER_USER(nobody);
  TestProgram p;
  OpenToOthers(p);
  for (const char* name : {"ADRS_J2.DAT", "ADRS_A2.DAT", "JYUSHO.TXT"}) {
    p.WriteData(name, std::string_view(name) == "JYUSHO.TXT" ? "old text\r\n"
                                                             : TestProgram::NumberedIndexFile());
    chmod(p.DataPath(name).c_str(), 0666);
  }
  // Taken before the run, to show that the save went into the existing file and did not replace
  // it.
  const ino_t inode = Stat(p.DataPath("ADRS_J2.DAT")).st_ino;
  // Edit file 0, switch to file 1 with F (saving file 0), edit it, append
  // the address text, quit.
  EditName(p, "typed-j");
  p.Keys({"f", keys::kRight, keys::kReturn});
  EditName(p, "typed-a");
  p.Keys({"t", "3", "x", "q"});
  // The run happens in a child process under the other user's ids, so p in this process does not
  // advance: results come back through the exit code and the files.
  const int code = RunAs(*nobody, [&] { return p.Run(); });
  EXPECT_EQ(code, 0) << p.Rows(24, 25);
  EXPECT_NE(p.ReadData("ADRS_J2.DAT").find("typed-j"), npos);
  EXPECT_NE(p.ReadData("ADRS_A2.DAT").find("typed-a"), npos);
  const std::string text = p.ReadData("JYUSHO.TXT");
  EXPECT_TRUE(text.starts_with("old text\r\n")) << text;
  // File 1 was the current one when T 3 ran, so its edit is the one in the text.
  EXPECT_NE(text.find("typed-a"), npos) << text;
  EXPECT_EQ(Stat(p.DataPath("ADRS_J2.DAT")).st_ino, inode);
  ExpectNoTemporaryFiles(p.data.path());
}

TEST(WrittenInPlace, AMissingFileThereIsReportedTruthfully) {
  VELN_REQUIRE_OTHER_USER(nobody);
  TestProgram p;
  OpenToOthers(p);
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  chmod(p.DataPath("ADRS_J2.DAT").c_str(), 0666);
  // Switches to file 1, which has no file here. Creating it needs write permission on the
  // directory, which this user lacks.
  p.Keys({"f", keys::kRight, keys::kReturn, "x", "q"});
  std::string screens;
  RecordScreens(p, screens);
  // The child's screens are its own: send them back through a file.
  ScratchDir out;
  // The other user has to create the "screens" file in here.
  chmod(out.path().c_str(), 0777);
  const int code = RunAs(*nobody, [&] {
    int c = p.Run();
    Spit(out.path() / "screens", screens);
    return c;
  });
  EXPECT_EQ(code, 0);
  screens = Slurp(out.path() / "screens");
  EXPECT_NE(screens.find("ADRS_A2.DAT を書き込めません（書き込みが許されていません）"), npos)
      << screens;
}

TEST(WrittenInPlace, HardLinksStayWhole) {
  TestProgram p;
  ScratchDir elsewhere;
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  fs::create_hard_link(p.DataPath("ADRS_J2.DAT"), elsewhere.path() / "backup.dat");
  EditName(p, "typed");
  p.Keys({"q"});
  EXPECT_EQ(p.Run(), 0);
  // The other name shows the edit only if the save wrote into the shared file. Replacing the file
  // would leave the backup with the old text and a link count of 1.
  EXPECT_NE(Slurp(elsewhere.path() / "backup.dat").find("typed"), npos);
  EXPECT_EQ(Stat(p.DataPath("ADRS_J2.DAT")).st_nlink, 2u);
}

TEST(WrittenInPlace, AFullDiskLeavesAHardLinkedFileAsItWas) {
  FullDisk disk;
  VELN_REQUIRE_FULL_DISK(disk);
  TestProgram p;
  p.hm.drive_map['D'] = disk.path();
  // Exactly one page of the file system: the edit needs a new one.
  std::string old;
  // 256 lines of 9 + 2 bytes make 2816 and 128 lines of 8 + 2 make 1280, 4096 in all. This holds
  // for 384 lines; the ASSERT catches a change in that count.
  for (int line = 0; line < kIndexLines; ++line)
    old += std::string(line < 256 ? 9 : 8, 'o') + "\r\n";
  ASSERT_EQ(old.size(), 4096u);
  Spit(disk.path() / "ADRS_J2.DAT", old);
  // The second link rules out replacing the file, so the save has to work on the only copy of the
  // old data.
  fs::create_hard_link(disk.path() / "ADRS_J2.DAT", disk.path() / "backup.dat");
  EditName(p, std::string(16, 'W'));
  p.Keys({"q", "Q"});
  std::string screens;
  p.hm.keyboard.before_key = [&] {
    // Two keys are left once the edit is done. Filling the disk only now lets the program start
    // and load normally.
    if (p.hm.keyboard.Pending() == 2) disk.Fill();  // full by the time Q saves
    screens += p.Rows(24, 25);
  };
  EXPECT_EQ(p.Run(), 1);
  EXPECT_NE(screens.find("ﾃﾞｨｽｸがいっぱいです"), npos) << screens;
  EXPECT_EQ(Slurp(disk.path() / "ADRS_J2.DAT"), old);
  EXPECT_EQ(Slurp(disk.path() / "backup.dat"), old);
}

}  // namespace
}  // namespace veln::test
