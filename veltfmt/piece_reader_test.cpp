/*
 * Reads files from an in-memory host through PieceReader and compares pieces and kept bytes with
 * the known contents. The contents come from numbered_bytes, so that misplaced data shows as a
 * mismatch. The tests cover piece boundaries, short reads and wrong size hints, then the letting
 * go of kept bytes, then the lifetime of buffers with large pieces. The pieces are views into
 * reused buffers, so a test must copy them or compare them while they are still valid.
 */
#include "veltfmt/piece_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/memory_host.h"

namespace velt {
namespace {

/// A file of `size` bytes that tell their place, so that a piece out of order shows.
std::string numbered_bytes(std::size_t size) {
  std::string bytes(size, ' ');
  // Steps of 7 alone would repeat every 26 bytes; the second term shifts the pattern once per 251.
  // Byte 251 is thus 'q', where the plain steps would give 'p'.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return bytes;
}

class PieceReaderTest : public ::testing::Test {
 protected:
  // Closes the directory but leaves the file open: the caller must close the handle returned.
  Handle open(const std::string& name) {
    Handle directory = no_handle;
    EXPECT_EQ(host_.open_directory("", directory), ok);
    Handle file = no_handle;
    EXPECT_EQ(host_.open_read_at(directory, name, Links::not_followed, file), ok);
    EXPECT_EQ(host_.close_directory(directory), ok);
    return file;
  }
  /// Every piece `reader` gives until the end, each copied.
  static std::vector<std::string> all_pieces(PieceReader& reader) {
    // Copies are needed because the next read may overwrite the buffer. An error ends the loop
    // just as the end of the file does, and would show as missing bytes.
    std::vector<std::string> pieces;
    std::string_view piece;
    while (reader.next(piece) == ok && !piece.empty()) pieces.emplace_back(piece);
    return pieces;
  }
  static std::string joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    return all;
  }

  MemoryHost host_;
};

TEST_F(PieceReaderTest, GivesTheWholeFileInPiecesWhateverTheReadsGiveAndTheSizeSaid) {
  struct Case {
    const char* what;
    std::size_t size;
    std::size_t read_limit;  ///< bytes each read gives at most
    std::uint64_t size_hint;
    std::size_t pieces;
  };
  // The grown file has a hint of 10, so its first piece is 11 bytes; the reader then switches to
  // whole pieces and gives 262144 and 89 more, three in all. The file of exactly one piece fills
  // its buffer, so only a further, empty read finds the end.
  const Case cases[] = {
      {"empty", 0, 1 << 30, 0, 0},
      {"small, as its size said", 1000, 1 << 30, 1000, 1},
      {"small, in short reads", 1000, 7, 1000, 1},
      {"exactly one piece", piece_size, 1 << 30, piece_size, 1},
      {"one byte past a piece", piece_size + 1, 1 << 30, piece_size + 1, 2},
      {"several pieces in short reads", 3 * piece_size + 5, 40000, 3 * piece_size + 5, 4},
      {"grown since its size was taken", piece_size + 100, 1 << 30, 10, 3},
      {"shrunk since its size was taken", 50, 1 << 30, 5000, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string bytes = numbered_bytes(test.size);
    host_.put_file("file.bas", bytes);
    host_.limit_reads_to(test.read_limit);
    const Handle file = open("file.bas");
    PieceReader reader(host_, file, test.size_hint);
    const std::vector<std::string> pieces = all_pieces(reader);
    EXPECT_EQ(joined(pieces), bytes);
    EXPECT_EQ(pieces.size(), test.pieces);
    for (const std::string& piece : pieces) EXPECT_LE(piece.size(), piece_size);
    EXPECT_EQ(reader.kept(), bytes);
    EXPECT_EQ(host_.close(file), ok);
  }
}

TEST_F(PieceReaderTest, KeepsWhatIsNotLetGoOfAndNothingOnceToldTo) {
  const std::string bytes = numbered_bytes(2 * piece_size + 10);
  host_.put_file("file.bas", bytes);
  const Handle file = open("file.bas");
  PieceReader reader(host_, file, bytes.size());
  std::string_view piece;
  ASSERT_EQ(reader.next(piece), ok);
  reader.forget_kept(100);
  // 100 bytes let go of are fewer than those left, so only the start of the view moves.
  EXPECT_EQ(reader.kept(), std::string_view(bytes).substr(100, piece_size - 100));
  ASSERT_EQ(reader.next(piece), ok);
  reader.forget_kept(piece_size);  // past half: what is kept moves down, and still reads the same
  // Now 262244 bytes are let go of against 262044 still kept, so the front of the string is really
  // erased.
  EXPECT_EQ(reader.kept(), std::string_view(bytes).substr(piece_size + 100, piece_size - 100));
  reader.let_go();
  EXPECT_EQ(reader.kept(), "");
  ASSERT_EQ(reader.next(piece), ok);
  // Letting go stops only the keeping: the last 10 bytes are still read and delivered.
  EXPECT_EQ(piece, std::string_view(bytes).substr(2 * piece_size));
  EXPECT_EQ(reader.kept(), "");
  EXPECT_EQ(host_.close(file), ok);
}

TEST_F(PieceReaderTest, LargePiecesLeaveTheTwoBeforeAsTheyWere) {
  constexpr std::size_t large = 3000;
  const std::string bytes = numbered_bytes(1000 + 5 * large);
  host_.put_file("file.bas", bytes);
  const Handle file = open("file.bas");
  PieceReader reader(host_, file, 999);  // a first piece of 1000 bytes
  std::string_view first;
  ASSERT_EQ(reader.next(first), ok);
  EXPECT_EQ(first, std::string_view(bytes).substr(0, 1000));
  reader.read_large_pieces(large);
  // These are views, not copies. `first` outlives the change of size because the reader sets its
  // buffer aside, while older large pieces lose their contents as the three buffers take turns.
  std::vector<std::string_view> pieces{first};
  std::string_view piece;
  while (reader.next(piece) == ok && !piece.empty()) {
    pieces.push_back(piece);
    // The piece before, which a formatting thread may still read, is as it was read.
    const std::size_t count = pieces.size();
    // With two pieces, the one before is `first`, which is not of the large size. At three,
    // `pieces[1]` is compared with the 3000 bytes from offset 1000.
    if (count >= 3) {
      EXPECT_EQ(pieces[count - 2],
                std::string_view(bytes).substr(1000 + (count - 3) * large, large));
    }
    EXPECT_EQ(piece.size(), large);
  }
  EXPECT_EQ(pieces.size(), 6u);
  EXPECT_EQ(host_.close(file), ok);
}

}  // namespace
}  // namespace velt
