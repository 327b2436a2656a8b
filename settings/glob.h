#pragma once
// The globs of .editorconfig section names, matched in time linear in the name times the
// pattern: the pattern becomes a small automaton whose states are all followed at once, so that
// no pattern backtracks, and `{a,b}` is a branch of it, never an expansion.
//
//   *       any run of characters but "/"      **      any run of characters
//   ?       one character but "/"              [abc]   one of them; [a-z] a range; [!a] not
//   {a,b}   one of the comma-separated globs, which may nest
//   {3..12} an integer from 3 to 12, as "+7", "-2" or "007" (either bound may be negative)
//   \c      the character c itself
//
// A "/**/" also matches a single "/", and a "[...]" never matches one. A "[" or "{" without its
// closing bracket, and a "{...}" with neither a comma nor a range, stand for themselves.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

class Glob {
 public:
  /// The glob `pattern` matched against whole paths, or, with `any_folder`, against the end of
  /// a path that starts after a "/" (or at its start): the file's name in any folder.
  /// Nothing where the pattern nests its braces deeper than `deepest_nesting`.
  static std::optional<Glob> compile(std::string_view pattern, bool any_folder = false);

  /// Whether `path` ("/" between its parts) matches the whole glob.
  bool matches(std::string_view path) const;

  std::size_t state_count() const { return states_.size(); }

  static constexpr int deepest_nesting = 64;

 private:
  enum class Kind : std::uint8_t {
    character,      ///< `byte`, then `next`
    any_but_slash,  ///< `?`
    character_set,  ///< a `[...]`: `sets_[set]`
    run_but_slash,  ///< `*`: stays, or goes on to `next` without consuming
    run,            ///< `**`
    split,          ///< goes on to every state of `branches_[branch]` without consuming
    number,         ///< a `{lo..hi}`: `numbers_[number]`
    accept,
  };
  struct State {
    Kind kind = Kind::accept;
    char byte = 0;
    std::uint32_t index = 0;  ///< into sets_, branches_ or numbers_, by kind
    std::uint32_t next = 0;
  };
  struct CharacterSet {
    bool negated = false;
    bool member[256] = {};
  };
  struct NumberRange {
    std::int64_t low = 0;
    std::int64_t high = 0;
    std::uint64_t largest_magnitude = 0;
    std::uint32_t state = 0;  ///< the state that reads it
  };
  class Builder;
  friend class Builder;

  std::vector<State> states_;
  std::vector<CharacterSet> sets_;
  std::vector<std::vector<std::uint32_t>> branches_;
  std::vector<NumberRange> numbers_;
  std::uint32_t start_ = 0;
  /// Matched against the name after the last "/" alone: a glob for any folder that nothing in
  /// it can match a "/" with.
  bool name_only_ = false;
};

}  // namespace velt
