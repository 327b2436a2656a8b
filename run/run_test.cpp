/*
 * Runs the tool end to end on hosts held in memory and pins what a user can observe: the exit
 * status, the console bytes, the lines on standard error and the files left behind. A test stocks
 * a MemoryHost, calls run() with a command tail that begins with a blank, and reads the host back.
 * Where an operation must refuse, or a file must change midway, another host is put between the
 * two and forwards the rest. Console and diagnostic texts are mostly compared whole, so a change
 * of wording in the tool has to be made here too.
 */
#include "run/run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/forwarding_host.h"
#include "testing/faulty_host.h"
#include "testing/memory_host.h"

namespace velt {
namespace {

const std::string source = "FOR I = 1 TO 2\r\nPRINT I\r\nNEXT\r\n";
const std::string result = "\r\nFOR I = 1 TO 2\r\n  PRINT I\r\nNEXT";

TEST(Run, ReplacesTheSourceUnderItsOwnName) {
  MemoryHost host;
  // The small letters and the mode 0600 are both there to be kept: the new version is a different
  // file that takes over the source's name, so its permissions have to be carried across.
  host.put_file("demo.bas", source, 0600);
  EXPECT_EQ(run(ShortText(" demo"), host), 0);
  EXPECT_EQ(host.names(), std::vector<std::string>{"demo.bas"});
  EXPECT_EQ(host.contents("demo.bas"), result);
  EXPECT_EQ(host.entry("demo.bas").permissions, 0600u);
  // These three bytes are what a short successful run prints. Longer sources also bring progress
  // marks.
  EXPECT_EQ(host.console(), "\r\n ");
  EXPECT_EQ(host.diagnostics(), "");
  EXPECT_EQ(host.open_handles(), 0u);
}

TEST(Run, WorkFileThatCannotBeCreatedLeavesEverythingAsItWas) {
  MemoryHost host;
  host.put_file("DEMO.BAS", source);
  // A directory of the work file's name makes its creation fail without any injected fault, and
  // must itself survive.
  host.put_directory("DEMO.LST");
  EXPECT_EQ(run(ShortText(" DEMO"), host), 1);
  EXPECT_EQ(host.contents("DEMO.BAS"), source);
  EXPECT_TRUE(host.entry("DEMO.LST").is_directory);
  EXPECT_EQ(host.console(), "\r\n ");
  EXPECT_EQ(host.open_handles(), 0u);
}

TEST(Run, ReadOnlySourceStopsWith5AndKeepsTheResultInTheWorkFile) {
  MemoryHost host;
  // Mode 0444 still lets the source be read, so the whole text is re-indented before the replacing
  // is refused. That is why DEMO.LST holds the complete result.
  host.put_file("DEMO.BAS", source, 0444);
  EXPECT_EQ(run(ShortText(" DEMO"), host), 1);
  EXPECT_EQ(host.contents("DEMO.BAS"), source);
  EXPECT_EQ(host.contents("DEMO.LST"), result);
  EXPECT_EQ(host.console(), "\r\n \r\nRun stopped: Error #000005\r\n\r\n");
}

TEST(Run, OverLongLineStopsWith303AndTheWorkFileKeepsTheLinesBefore) {
  MemoryHost host;
  // 254 characters are just allowed as they stand, but inside the FOR loop the line gains two
  // blanks and would reach 256.
  host.put_file("DEMO.BAS", "FOR I = 1 TO 2\r\n" + std::string(254, 'x') + "\r\nNEXT\r\n");
  EXPECT_EQ(run(ShortText(" DEMO"), host), 1);
  EXPECT_EQ(host.contents("DEMO.LST"), "\r\nFOR I = 1 TO 2");
  // The "\r\n " that the read-only stop prints before its report is missing, since this run stops
  // in the middle of the text.
  EXPECT_EQ(host.console(), "\r\nRun stopped: Error #000303\r\n\r\n");
  EXPECT_EQ(host.open_handles(), 0u);
}

TEST(Run, EmptySourceGivesTheReadMessageAndAnEmptyResult) {
  MemoryHost host;
  host.put_file("DEMO.BAS", "");
  // An empty source draws the read error message and still counts as success: status 0, with an
  // empty file as the result.
  EXPECT_EQ(run(ShortText(" DEMO"), host), 0);
  EXPECT_EQ(host.contents("DEMO.BAS"), "");
  EXPECT_EQ(host.console(), "\r\nSorry, read error has been detected\r\n ");
}

const std::string usage =
    "\r\n Quick BASIC source file reformatter       velt 1.0, free software\r\n\r\n Syntax: VELT "
    "<filename> [options]\r\n\r\n Options: /I:n  use increment of n blanks for indent, default = "
    "2\r\n\r\n Options: /S    generate comment lines before and after SUB or FUNCTION\r\n\r\n "
    "Output:        the same filename !!!\r\n";

// The smallest excess: 253 characters plus the indent of 2 make 255, one over the limit. The line
// would fit unindented, which selects the "once indented" wording; the 300-character line in the
// table gets the other one.
const std::string example_lines = "FOR I = 1 TO 2\r\n" + std::string(253, 'x') + "\r\nNEXT\r\n";

/// Each outcome of a run: its status, its console text and what it says on standard error.
TEST(Run, EveryOutcomeHasItsStatusAndItsLineOnStandardError) {
  // `tail` is the raw command line that the name and options are read from. `words` holds the same
  // arguments as a shell would split them, and is filled only in the rows whose advice has to
  // quote them. The NUL row builds its string with an explicit length of 5, because a plain
  // literal would end at the NUL.
  const struct Case {
    const char* name;
    std::function<void(MemoryHost&)> setup;
    const char* tail;
    std::vector<std::string> words;
    int status;
    std::string console;
    std::string diagnostics;
  } cases[] = {
      {"clean run",
       [](MemoryHost& m) { m.put_file("DEMO.BAS", source); },
       " DEMO",
       {},
       0,
       "\r\n ",
       ""},
      {"usage screen", [](MemoryHost&) {}, " /X", {}, 0, usage, ""},
      {"missing source",
       [](MemoryHost&) {},
       " DEMO",
       {},
       1,
       "\r\nSource file DEMO.BAS not found !",
       ""},
      {"a directory of the source's name",
       [](MemoryHost& m) { m.put_directory("DEMO.BAS"); },
       " DEMO",
       {},
       1,
       "\r\nSource file DEMO.BAS not found !",
       ""},
      {"source locked by another run",
       [](MemoryHost& m) {
         m.put_file("DEMO.BAS", source);
         m.lock_elsewhere("DEMO.BAS");
       },
       " DEMO",
       {},
       0,
       "",
       "velt: DEMO.BAS is being re-indented by another run; it was left as it is\n"},
      {"work file cannot be created",
       [](MemoryHost& m) {
         m.put_file("DEMO.BAS", source);
         m.put_directory("DEMO.LST");
       },
       " DEMO",
       {},
       1,
       "\r\n ",
       "velt: DEMO.LST cannot be created (access denied); DEMO.BAS was left as it is\n"},
      {"an old work file",
       [](MemoryHost& m) {
         m.put_file("DEMO.BAS", source);
         // The old work file is spelled in small letters: it is matched without regard to case,
         // and the message gives the name as found.
         m.put_file("demo.lst", "old");
       },
       " DEMO",
       {},
       0,
       "\r\n ",
       "velt: the existing demo.lst was replaced by the work file\n"},
      {"read-only source",
       [](MemoryHost& m) { m.put_file("DEMO.BAS", source, 0444); },
       " DEMO",
       {},
       1,
       "\r\n \r\nRun stopped: Error #000005\r\n\r\n",
       "velt: DEMO.BAS is read-only, or not yours to replace (access denied, error 5); it was "
       "left as it is, and DEMO.LST holds the re-indented text\n"},
      {"owner that cannot be kept",
       [](MemoryHost& m) {
         m.put_file("DEMO.BAS", source, 0666);
         // The user changes after the file is made, so the file belongs to someone else. Mode 0666
         // leaves it readable and writable for user 7, and the run fails only on handing the
         // ownership on.
         m.set_user(7);
       },
       " DEMO",
       {},
       1,
       "\r\n \r\nRun stopped: Error #000005\r\n\r\n",
       "velt: DEMO.BAS belongs to another user or group, or has an access list, that velt cannot "
       "give its new version (access denied, error 5); it was left as it is, and DEMO.LST, "
       "readable by you alone, holds the re-indented text\n"},
      {"line too long once indented",
       [](MemoryHost& m) { m.put_file("DEMO.BAS", example_lines); },
       " DEMO",
       {},
       1,
       "\r\nRun stopped: Error #000303\r\n\r\n",
       "velt: line 2 would be longer than 254 characters once indented (error 303); DEMO.BAS was "
       "left as it is, and DEMO.LST holds what was re-indented before it\n"},
      {"line too long as it stands",
       [](MemoryHost& m) { m.put_file("DEMO.BAS", "PRINT\r\n" + std::string(300, 'x')); },
       " DEMO",
       {},
       1,
       "\r\nRun stopped: Error #000303\r\n\r\n",
       "velt: line 2 is longer than 254 characters (error 303); DEMO.BAS was left as it is, and "
       "DEMO.LST holds what was re-indented before it\n"},
      {"Unix line ends",
       [](MemoryHost& m) { m.put_file("DEMO.BAS", "PRINT\nEND\n"); },
       " DEMO",
       {},
       1,
       "\r\nRun stopped: Error #000013\r\n\r\n",
       "velt: DEMO.BAS has Unix (LF) line ends (error 13), which would run its lines together; it "
       "was left as it is. Convert it first: unix2dos 'DEMO.BAS' (or use veltfmt, which keeps any "
       "line ends)\n"},
      {"a NUL byte",
       [](MemoryHost& m) { m.put_file("DEMO.BAS", std::string("A\0B\r\n", 5)); },
       " DEMO",
       {},
       1,
       "\r\nRun stopped: Error #000013\r\n\r\n",
       "velt: DEMO.BAS holds a NUL byte (error 13): it is no text program (a program saved in "
       "binary form?); it was left as it is\n"},
      {"options misread",
       [](MemoryHost& m) { m.put_file("DEMO.BAS", source); },
       " DEMO /i:10 /X /sep /I:3",
       {},
       0,
       "\r\n ",
       "velt: /i:10 is read as /i:1 (one digit)\n"
       "velt: /X is no option of velt (/I:n, /S); it was ignored\n"
       "velt: /sep is read as /S\n"
       "velt: /I:3 was ignored: only the first /I: counts\n"},
      {"no step after /I:",
       [](MemoryHost& m) { m.put_file("DEMO.BAS", source); },
       " DEMO /I:x",
       {},
       0,
       "\r\n ",
       "velt: /I:x is not a step from 0 to 9; the step is 0\n"},
      {"nothing after /I:",
       [](MemoryHost& m) { m.put_file("DEMO.BAS", source); },
       " DEMO/I:",
       {},
       0,
       "\r\n ",
       "velt: /I: is not a step from 0 to 9; the step is 0\n"},
      {"options the Unix way",
       [](MemoryHost&) {},
       " T -i 4 -s",
       {"T", "-i", "4", "-s"},
       1,
       "\r\nSource file T -I 4 -.BAS not found !",
       "velt: -i 4 -s: velt takes its options the DOS way (/I:n, /S), after the name, and took "
       "the name T -I 4 -.BAS from this line; type instead: velt T /I:4 /S\n"},
      {"long options the Unix way",
       [](MemoryHost& m) { m.put_file("LONGNAME.BAS", source); },
       " longname --indent=3 --separators -q",
       {"longname", "--indent=3", "--separators", "-q"},
       0,
       "\r\n ",
       "velt: --indent=3 --separators -q: velt takes its options the DOS way (/I:n, /S), after "
       "the name, and took the name LONGNAME.BAS from this line; type instead: velt longname "
       "/I:3 /S\n"},
  };
  // The Unix-style rows show how a name is cut. " T -i 4 -s" is put in capitals and ends after
  // eight characters, giving "T -I 4 -" and then .BAS, which is not found. " longname --indent=3"
  // fills the eight with LONGNAME, so that file is found and re-indented with status 0; the
  // options have no effect and are only answered with advice, which leaves out the unknown -q.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryHost host;
    c.setup(host);
    EXPECT_EQ(run(ShortText(c.tail), host, c.words), c.status);
    EXPECT_EQ(host.console(), c.console);
    EXPECT_EQ(host.diagnostics(), c.diagnostics);
    // Holds for the stopped runs as well: a fatal stop must release its files and directories just
    // as a clean end does.
    EXPECT_EQ(host.open_handles(), 0u);
  }
}

TEST(Run, SourceThatCannotBeOpenedIsToldFromOneThatIsNoFile) {
  const struct {
    const char* name;
    HostOp op;
    std::string diagnostics;
  } cases[] = {
      {"refused", HostOp::open_read_at,
       "velt: DEMO.BAS cannot be read (access denied); nothing was changed\n"},
      {"directory refused", HostOp::open_directory,
       "velt: DEMO.BAS cannot be read (access denied); nothing was changed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryHost memory;
    memory.put_file("DEMO.BAS", source);
    FaultyHost host(memory);
    // The first open_directory belongs to the listing of names, so the second has to fail to
    // refuse the source's own directory.
    host.fail(c.op, c.op == HostOp::open_directory ? 2 : 1, access_denied);
    EXPECT_EQ(run(ShortText(" DEMO"), host), 1);
    EXPECT_EQ(memory.console(), "");
    EXPECT_EQ(memory.diagnostics(), c.diagnostics);
    EXPECT_EQ(memory.contents("DEMO.BAS"), source);
  }
  // Swapped for a directory between the look and the open.
  MemoryHost memory;
  memory.put_file("DEMO.BAS", source);
  FaultyHost host(memory);
  // The listing still shows a regular file, so the name passes the first look; only the opening
  // can reveal the directory that has taken its place.
  host.before(HostOp::open_read_at, 1, [&] { memory.put_directory("DEMO.BAS"); });
  EXPECT_EQ(run(ShortText(" DEMO"), host), 1);
  EXPECT_EQ(memory.diagnostics(),
            "velt: DEMO.BAS is not a regular file (a directory, a device or a FIFO?); nothing was"
            " changed\n");
}

TEST(Run, SourceThatLeadsToItsWorkFileStopsBeforeTheWorkFileIsMade) {
  MemoryHost host;
  host.put_file("DEMO.LST", source);
  // Creating the work file here would overwrite the very text about to be read, so the run has to
  // see where the link leads before it creates anything.
  host.put_link("DEMO.BAS", "DEMO.LST");
  EXPECT_EQ(run(ShortText(" DEMO"), host), 1);
  EXPECT_EQ(host.contents("DEMO.LST"), source);
  EXPECT_EQ(host.names(), (std::vector<std::string>{"DEMO.BAS", "DEMO.LST"}));
  EXPECT_EQ(host.console(), "");
  EXPECT_EQ(host.diagnostics(),
            "velt: DEMO.BAS leads to DEMO.LST, the work file that would receive the result;"
            " nothing was changed\n");
  EXPECT_EQ(host.open_handles(), 0u);
}

TEST(Run, CaseTwinsTakeTheOneNamedExactlySoAndSayWhich) {
  const struct {
    std::vector<std::string> files;
    const char* typed;
    const char* taken;
    const char* diagnostics;
  } cases[] = {
      {{"demo.bas", "DEMO.BAS"},
       " demo.bas",
       "DEMO.BAS",
       "velt: DEMO.BAS matches DEMO.BAS, demo.bas, which differ in letter case only; velt took"
       " DEMO.BAS\n"},
      {{"dEMO.bas", "Demo.bas"},
       " DEMO",
       "",
       "velt: DEMO.BAS matches Demo.bas, dEMO.bas, which differ in letter case only; none is"
       " named exactly so, and velt took none\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    MemoryHost host;
    for (const std::string& file : c.files) host.put_file(file, source);
    // What is typed is put in capitals first, so " demo.bas" asks for DEMO.BAS and takes that
    // twin, not the one spelled as typed. With Demo.bas and dEMO.bas neither is an exact match, so
    // `taken` is empty and the status is 1.
    EXPECT_EQ(run(ShortText(c.typed), host), *c.taken == '\0' ? 1 : 0);
    for (const std::string& file : c.files) {
      // With an empty `taken` the comparison fails for both files, so both must still hold the
      // source text.
      EXPECT_EQ(host.contents(file), file == c.taken ? result : source) << file;
    }
    EXPECT_EQ(host.diagnostics(), c.diagnostics);
  }
}

/// A folder that may be entered but not listed: no listing, and no sync of it.
class UnlistedFolderHost final : public ForwardingHost {
 public:
  using ForwardingHost::ForwardingHost;
  int list_entries(Handle, std::vector<DirectoryEntry>& entries) override {
    // Cleared so that the caller cannot mistake entries left in the vector for a listing.
    entries.clear();
    return access_denied;
  }
  // not_supported is tolerated: the run ends with 0 and a note on durability. A real sync failure,
  // such as error 29, ends it with 1.
  int sync_directory_at(Handle) override { return not_supported; }
};

// Without a listing, names cannot be matched regardless of case, so only certain spellings are
// found: all capitals (" demo" finds DEMO.BAS), all small (" DEMO" finds demo.bas) and the one
// typed (" Demo.Bas"). From " Demo" none of these gives Demo.Bas, and the run ends with 1.
TEST(Run, FolderThatCannotBeListedIsLookedInByName) {
  const struct {
    const char* file;
    const char* typed;
    bool found;
  } cases[] = {
      {"DEMO.BAS", " demo", true},
      {"demo.bas", " DEMO", true},
      {"Demo.Bas", " Demo.Bas /S", true},
      {"Demo.Bas", " Demo", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    MemoryHost memory;
    memory.put_file(c.file, source);
    UnlistedFolderHost host(memory);
    EXPECT_EQ(run(ShortText(c.typed), host), c.found ? 0 : 1);
    if (!c.found) {
      EXPECT_EQ(memory.contents(c.file), source);
      continue;
    }
    EXPECT_NE(memory.contents(c.file), source);
    // The file keeps its own spelling, whichever way it was found, and the work file is gone.
    EXPECT_EQ(memory.names(), std::vector<std::string>{c.file});
    EXPECT_EQ(memory.diagnostics(),
              "velt: the folder of " + std::string(c.file) +
                  " may be entered but not listed, and so cannot be synced: the new " + c.file +
                  " is durable once the system writes the folder out\n");
  }
}

TEST(Run, DashHNamesTheSourceAndANoteNamesHelp) {
  MemoryHost host;
  const std::vector<std::string> words{"-h"};
  // The word is taken as a file name and put in capitals, giving -H.BAS; the note comes on top of
  // the usual "not found" message and does not alter the status.
  EXPECT_EQ(run(ShortText(" -h"), host, words), 1);
  EXPECT_EQ(host.console(), "\r\nSource file -H.BAS not found !");
  EXPECT_EQ(host.diagnostics(),
            "velt: -h was taken as the name of the source -H.BAS; velt takes --help for its help,"
            " and --version for its version\n");
}

}  // namespace
}  // namespace velt
