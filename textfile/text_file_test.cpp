/*
 * Checks text file reading and writing against an in-memory host, so a test can set the exact
 * bytes and where each host read ends. Reading tests go through reads_of, which turns a whole file
 * into one list of strings, and compare it with a table, with a second reader working byte by
 * byte, or with texts laid out around the 1024-byte mark. Writing tests compare the bytes the host
 * holds after close. The rest covers never opened, failed and closed records, the limit on open
 * files, presence checks and the naming of new files; a stop arrives as a thrown FatalStop whose
 * number is compared.
 */
#include "textfile/text_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/fatal_stop.h"
#include "testing/faulty_host.h"
#include "testing/memory_host.h"

namespace velt {
namespace {

/// Each read of a file read to its end: the line, "<none>" for a read that delivered nothing,
/// "|cut" when the line goes on past the 255 bytes delivered, and "|end" when at_end was
/// already set after it; a read that stops the run is "<stop N>" and the last.
std::vector<std::string> reads_of(const std::string& bytes, std::size_t read_limit = 1024) {
  MemoryHost host;
  host.put_file("IN.BAS", bytes);
  host.limit_reads_to(read_limit);
  TextFiles files(host);
  TextFile file;
  EXPECT_TRUE(files.open_text_file(file, "IN.BAS", FileMode::read));
  std::vector<std::string> reads;
  ShortText line;
  while (!files.at_end(file) && reads.size() < 100000) {
    bool delivered = false;
    try {
      delivered = files.read_line(file, line);
    } catch (const FatalStop& stop) {
      reads.push_back("<stop " + std::to_string(stop.number) + ">");
      break;
    }
    std::string read = delivered ? std::string(line.view()) : "<none>";
    // A read that delivers nothing must also clear the line, or a caller would see the text of the
    // read before.
    if (!delivered) {
      EXPECT_TRUE(line.empty());
    }
    // Asked even when nothing was delivered, so that a flag left set would show up in the result.
    if (file.line_cut) read += "|cut";
    if (files.at_end(file)) read += "|end";
    reads.push_back(read);
  }
  // Reached after a stop as well: a record whose read stopped must still give back its handle.
  files.close(file);
  EXPECT_EQ(host.open_handles(), 0u);
  return reads;
}

// One byte under the capacity of a ShortText, exactly at it, and beyond it. They must stand before
// read_cases, whose initialisation copies them.
const std::string x254(254, 'x');
const std::string x255(255, 'x');
const std::string x300(300, 'x');

const struct ReadCase {
  const char* name;
  // The whole file. Rows with a NUL pass a length, since the literal would otherwise end there,
  // and a literal is split after \x1A where the next letter would be read as a hex digit.
  std::string bytes;
  // What reads_of must return. 255 bytes and CR LF take two reads: the line is full before its CR
  // is seen, so it counts as cut, and the next read finds only the CR LF, an empty line. 255 bytes
  // alone also take two: the piece is not cut, but the end is noticed only by a read that delivers
  // nothing.
  std::vector<std::string> reads;
} read_cases[] = {
    {"no final line end", "A\r\nB", {"A", "B|end"}},
    {"LFs after CR vanish", "A\r\n\n\nB", {"A", "B|end"}},
    {"CR alone ends a line", "A\rB\r", {"A", "B|end"}},
    {"LF alone stops", "A\nB\r\n", {"<stop 13>"}},
    {"LF alone after a line", "A\r\nB\nC\r\n", {"A", "<stop 13>"}},
    {"LF first", "\nA\r\n", {"<stop 13>"}},
    {"empty line", "A\r\n\r\nB", {"A", "", "B|end"}},
    {"CR LF at the very end", "A\r\n", {"A|end"}},
    {"CR LF Ctrl-Z", "A\r\n\x1A", {"A|end"}},
    {"CR Ctrl-Z", "A\r\x1A", {"A|end"}},
    {"only CR LF", "\r\n", {"|end"}},
    {"255 bytes then CR LF", x255 + "\r\n", {x255 + "|cut", "|end"}},
    {"254 bytes, LF, CR LF", x254 + "\n\r\n", {"<stop 13>"}},
    {"254 bytes then CR LF", x254 + "\r\nB", {x254, "B|end"}},
    {"300 bytes then CR LF", x300 + "\r\n", {x255 + "|cut", std::string(45, 'x') + "|end"}},
    {"ends after a 255-byte piece", x255, {x255, "<none>|end"}},
    {"255 bytes then Ctrl-Z", x255 + "\x1A", {x255, "<none>|end"}},
    {"Ctrl-Z in the middle",
     "A\x1A"
     "B\r\n",
     {"A|end"}},
    {"empty file", "", {"<none>|end"}},
    {"Ctrl-Z first",
     "\x1A"
     "A\r\n",
     {"<none>|end"}},
    {"a NUL byte stops", std::string("A\0B\r\n", 5), {"<stop 13>"}},
    {"a NUL byte first on a line", std::string("A\r\n\0\r\n", 6), {"A", "<stop 13>"}},
    {"tabs and trailing blanks are kept", "\tA  \r\n", {"\tA  |end"}},
};

TEST(TextFileReader, FollowsTheDosByteRules) {
  for (const ReadCase& c : read_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reads_of(c.bytes), c.reads);
    // Where the host's reads end must not matter.
    EXPECT_EQ(reads_of(c.bytes, 1), c.reads);
    // A limit of 1 parts every CR from its LF; 7 gives reads of several bytes that end inside
    // longer lines.
    EXPECT_EQ(reads_of(c.bytes, 7), c.reads);
  }
}

/// The reads of `bytes` by the rules, one byte at a time, in the form `reads_of` gives them.
std::vector<std::string> reads_by_the_rules(const std::string& bytes) {
  constexpr char cr = '\r', lf = '\n', ctrl_z = '\x1A';
  const std::size_t size = bytes.size();
  std::vector<std::string> reads;
  std::size_t at = 0;
  bool at_end = false;
  while (!at_end) {
    // Nothing is left for this read: an empty file, a leading Ctrl-Z, or data that ended right
    // after a 255-byte piece. Past this test, bytes[at] is a byte of the file.
    if (at == size || bytes[at] == ctrl_z) {
      reads.push_back("<none>|end");
      break;
    }
    std::string line;
    bool cut = false;
    while (true) {
      const char byte = bytes[at];
      if (byte == ctrl_z) {
        at_end = true;
        break;
      }
      // An LF is accepted only behind a CR, where the loop below swallows it. What the line had
      // gathered is dropped, so "A\nB" gives the stop and no "A".
      if (byte == lf || byte == '\0') {
        reads.push_back("<stop 13>");
        return reads;
      }
      ++at;
      if (byte == cr) {
        while (at < size && bytes[at] == lf) ++at;
        // The end is looked for right after the line end, so "A\r\n" gives "A|end" and no further
        // empty read.
        at_end = at == size || bytes[at] == ctrl_z;
        break;
      }
      line += byte;
      // This test must come before the one for the end of the data: a piece that fills up on the
      // last byte leaves at_end false, and the next read reports the end.
      if (line.size() == ShortText::capacity) {
        // Any byte but Ctrl-Z makes the piece cut, even the CR that ends the line.
        cut = at < size && bytes[at] != ctrl_z;
        break;
      }
      if (at == size) {
        at_end = true;
        break;
      }
    }
    reads.push_back(line + (cut ? "|cut" : "") + (at_end ? "|end" : ""));
  }
  return reads;
}

/// Lines of 0 to 300 bytes of letters, blanks and tabs, most ending in CR LF, some in a lone CR
/// or extra LFs, a Ctrl-Z near the end of some, and a lone LF or a NUL in some.
std::string random_dos_text(unsigned seed) {
  std::mt19937 random(seed);
  const auto chance = [&](unsigned one_in) { return random() % one_in == 0; };
  std::string bytes;
  while (bytes.size() < 20000) {
    // One line in eight may reach 300 bytes, so that some pass the 255-byte capacity and are cut;
    // the others stay below 70.
    const std::size_t length = chance(8) ? random() % 301 : random() % 70;
    for (std::size_t i = 0; i < length; ++i) {
      const char plain[] = {'x', 'Y', ' ', '\t', '0'};
      bytes += plain[random() % sizeof plain];
    }
    bytes += chance(13) ? "\r" : chance(13) ? "\r\n\n" : "\r\n";
  }
  if (chance(2)) bytes.insert(bytes.size() - random() % 300, 1, '\x1A');
  // Not each such text stops: an LF that lands right behind a line end is swallowed, and a byte
  // behind the Ctrl-Z is not reached.
  if (chance(3)) bytes.insert(bytes.size() - random() % 2000, 1, chance(2) ? '\n' : '\0');
  return bytes;
}

TEST(TextFileReader, ReadsRandomTextsAsTheRulesSay) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const std::string bytes = random_dos_text(seed);
    // Worked out once for each text, because the size of the host's reads must not change the
    // result.
    const std::vector<std::string> expected = reads_by_the_rules(bytes);
    // Whole buffers, byte by byte, and pieces that end within a block.
    for (const std::size_t read_limit : {1024, 1, 61, 100, 200, 333}) {
      SCOPED_TRACE(read_limit);
      EXPECT_EQ(reads_of(bytes, read_limit), expected);
    }
  }
}

TEST(TextFileReader, A255BytePieceThatEndsTheBufferLeavesTheNextReadToFillIt) {
  std::string bytes = "AA\r\n";
  for (int i = 0; i < 255; ++i) bytes += "A\r\n";
  ASSERT_EQ(bytes.size(), 1024u - 255u);  // the long line's first 255 bytes end the buffer
  bytes += std::string(300, 'x') + "\r\nB";
  const std::vector<std::string> reads = reads_of(bytes);
  // The line "AA", 255 lines "A", two pieces of the long line and "B" make 259. Whether the first
  // piece is cut depends on the byte after it, which lies past the first 1024.
  ASSERT_EQ(reads.size(), 259u);
  EXPECT_EQ(reads[256], x255 + "|cut");
  EXPECT_EQ(reads[257], std::string(45, 'x'));
  EXPECT_EQ(reads[258], "B|end");
}

TEST(TextFileReader, CtrlZAtTheStartOfABlockEndsTheData) {
  std::string bytes;
  while (bytes.size() < 1024) bytes += std::string(8, 'x') + "\r\n";
  // The loop stops at 1030 bytes. Cutting to 1022 keeps 102 lines of ten bytes and two x, so the
  // CR LF added next fills the block exactly.
  bytes.resize(1022);
  bytes +=
      "\r\n\x1A"
      "B\r\n";  // the Ctrl-Z is byte 1025, the first of the second block
  const std::vector<std::string> reads = reads_of(bytes);
  ASSERT_EQ(reads.size(), 103u);  // 102 lines of eight x, then the two x before the Ctrl-Z
  EXPECT_EQ(reads[101], "xxxxxxxx");
  // To set at_end with this line, the reader has to look into the second block for the byte after
  // the CR LF.
  EXPECT_EQ(reads[102], "xx|end");
}

std::string written(const std::vector<std::string>& lines) {
  MemoryHost host;
  TextFiles files(host);
  TextFile file;
  EXPECT_TRUE(files.open_text_file(file, "OUT.LST", FileMode::create));
  for (const std::string& line : lines) files.write_line(file, line);
  // Must come before the contents are taken, since written lines may still be waiting in the
  // record.
  files.close(file);
  return host.contents("OUT.LST");
}

// The line end goes in front, so a file starts with an empty line, its last line has no end, and
// writing no lines leaves it empty.
TEST(TextFileWriter, PrecedesEveryLineWithItsLineEnd) {
  EXPECT_EQ(written({"A", "B"}), "\r\nA\r\nB");
  EXPECT_EQ(written({"A", "", "B"}), "\r\nA\r\n\r\nB");
  EXPECT_EQ(written({}), "");
}

TEST(TextFileWriter, WritesEveryByteOfLongRuns) {
  std::vector<std::string> lines;
  std::string expected;
  // Lengths run from 0 to 253 and start again, about 63,000 bytes in all; the changing letter
  // makes a lost or repeated piece show.
  for (int i = 0; i < 500; ++i) {
    lines.push_back(
        std::string(static_cast<std::size_t>(i % 254), static_cast<char>('a' + i % 26)));
    expected += "\r\n" + lines.back();
  }
  EXPECT_EQ(written(lines), expected);
}

// Gives 0 when the action ends without a stop. Exceptions other than FatalStop pass through and
// fail the test.
int stop_number_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const FatalStop& stop) {
    return stop.number;
  }
  return 0;
}

TEST(TextFileRecord, NeverOpenedRecordStopsWith304) {
  MemoryHost host;
  TextFiles files(host);
  TextFile file;
  ShortText line;
  EXPECT_EQ(stop_number_of([&] { files.read_line(file, line); }), 304);
  EXPECT_EQ(stop_number_of([&] { files.write_line(file, "A"); }), 304);
  EXPECT_EQ(stop_number_of([&] { files.at_end(file); }), 304);
  // Closing is the exception: on a record never opened it does nothing.
  EXPECT_EQ(stop_number_of([&] { files.close(file); }), 0);
}

TEST(TextFileRecord, FailedOpenLeavesTheRecordUnopened) {
  MemoryHost host;
  TextFiles files(host);
  TextFile file;
  EXPECT_FALSE(files.open_text_file(file, "MISSING.BAS", FileMode::read));
  ShortText line;
  EXPECT_EQ(stop_number_of([&] { files.read_line(file, line); }), 304);
}

TEST(TextFileRecord, ClosedRecordReadsNothingAndClosesOnce) {
  MemoryHost host;
  host.put_file("A.BAS", "A\r\nB\r\n");
  TextFiles files(host);
  TextFile file;
  ASSERT_TRUE(files.open_text_file(file, "A.BAS", FileMode::read));
  files.close(file);
  files.close(file);  // the memory host throws on a second close of a handle
  // Starts with text so that the check for an empty line proves the read cleared it.
  ShortText line("stale");
  EXPECT_FALSE(files.read_line(file, line));
  EXPECT_TRUE(line.empty());
  // A closed record does not count as at its end, so a loop that waits for at_end alone would not
  // finish on it.
  EXPECT_FALSE(files.at_end(file));
}

TEST(TextFileRegister, HundredAndFirstOpenStopsWith263) {
  MemoryHost host;
  TextFiles files(host);
  // Full size from the start, so no record moves in memory once it is open.
  std::vector<TextFile> records(101);
  const auto name = [](std::size_t i) { return std::to_string(i) + ".LST"; };
  for (std::size_t i = 0; i < 100; ++i) {
    ASSERT_TRUE(files.open_text_file(records[i], name(i), FileMode::create));
  }
  EXPECT_EQ(stop_number_of([&] { files.open_text_file(records[100], "X.LST", FileMode::create); }),
            263);
  // Closing one frees its entry for the next.
  files.close(records[0]);
  EXPECT_TRUE(files.open_text_file(records[0], "X.LST", FileMode::create));
  files.close_all_registered();
}

TEST(TextFileRegister, ClosingAllWritesPendingOutput) {
  MemoryHost host;
  TextFiles files(host);
  TextFile file;
  ASSERT_TRUE(files.open_text_file(file, "OUT.LST", FileMode::create));
  files.write_line(file, "A");
  // The three bytes of "\r\nA" are still held back; only closing hands them to the host.
  EXPECT_EQ(host.contents("OUT.LST"), "");
  files.close_all_registered();
  EXPECT_EQ(host.contents("OUT.LST"), "\r\nA");
  EXPECT_EQ(host.open_handles(), 0u);
}

TEST(TextFilePresence, WildcardsHiddenFilesAndDirectoriesAreNotFound) {
  MemoryHost host;
  host.put_file("AB.BAS", "");
  // The host really holds this name and ".BAS", so they are refused for their form and not for
  // being absent.
  host.put_file("*.BAS", "");
  host.put_file(".BAS", "");
  host.put_directory("DIR.BAS");
  host.put_file("lower.bas", "");
  TextFiles files(host);
  EXPECT_TRUE(files.file_exists("AB.BAS"));
  EXPECT_TRUE(files.file_exists("LOWER.BAS"));
  EXPECT_FALSE(files.file_exists("*.BAS"));
  EXPECT_FALSE(files.file_exists("A?.BAS"));
  EXPECT_FALSE(files.file_exists(".BAS"));
  EXPECT_FALSE(files.file_exists("DIR.BAS"));
  EXPECT_FALSE(files.file_exists("NONE.BAS"));
}

TEST(TextFilePresence, AFileMadeHereIsFoundOnceMade) {
  MemoryHost host;
  host.put_file("demo.bas", "A\r\n");
  TextFiles files(host);
  EXPECT_FALSE(files.file_exists("DEMO.LST"));  // the directory is listed once, and kept
  TextFile source;
  TextFile work;
  ASSERT_TRUE(files.open_text_file(source, "DEMO.BAS", FileMode::read));
  ASSERT_TRUE(files.open_text_file(work, "DEMO.LST", FileMode::create, &source));
  // The listing kept from the first question has no such file, so creating it must also have
  // updated what is kept.
  EXPECT_TRUE(files.file_exists("DEMO.LST"));
  files.close_all_registered();
}

TEST(TextFileNames, NewFileBesideAnotherTakesItsLetterCase) {
  // Case is taken letter by letter from the old extension: "bAs" turns "LST" into "lSt". Without
  // an extension "LST" stays as given, and the dot in "dir.x" is not taken for one.
  const struct {
    const char* existing;
    const char* expected;
  } cases[] = {
      {"demo.bas", "demo.lst"},         {"DEMO.BAS", "DEMO.LST"},         {"Demo.Bas", "Demo.Lst"},
      {"c:/Src/d.bAs", "c:/Src/d.lSt"}, {"dir.x/demo", "dir.x/demo.LST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing);
    EXPECT_EQ(name_beside(c.existing, "LST"), std::string_view(c.expected));
  }
}

TEST(TextFileCreate, UnmatchedNameIsMadeBesideTheSourceWithItsPermissions) {
  MemoryHost host;
  host.put_file("demo.bas", "A\r\n", 0444);
  TextFiles files(host);
  TextFile source;
  TextFile work;
  ASSERT_TRUE(files.open_text_file(source, "DEMO.BAS", FileMode::read));
  ASSERT_TRUE(files.open_text_file(work, "DEMO.LST", FileMode::create, &source));
  EXPECT_EQ(work.host_name, std::string_view("demo.lst"));
  // The source's 0444 lets nobody write; the new file keeps its read bits and gains the owner's
  // write bit.
  EXPECT_EQ(host.entry("demo.lst").permissions, 0644u);
  files.close_all_registered();
}

}  // namespace
}  // namespace velt
