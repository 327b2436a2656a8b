/*
 * Reads a BASIC main file and the files it includes, and works out which symbol each name in them
 * stands for. A build loads the main file, cuts the token lists into segments in the order the
 * includes splice them together, then runs two walks over those segments. The first walk fills
 * name tables and marks the tokens it took as declarations; the second looks up the remaining
 * names in those tables and declares a variable where it finds none. Both walks start from the
 * same scope state and follow it alike, so a name is looked up under the scope and default types
 * it was declared with. The occurrences are sorted at the end, which the lookup by position relies
 * on, and a later build is skipped while the texts and the include searches give what they gave
 * before.
 */
#include "program/program_model.h"

#include <algorithm>
#include <array>
#include <set>
#include <tuple>
#include <unordered_map>

#include "ascii/ascii.h"
#include "format/keywords.h"

namespace velt::program {
namespace {

bool is_keyword_word(std::string_view word) { return find_keyword(word).has_value(); }

/// Words an AS clause or a TYPE line reads as the language's own: no TYPE is spelled so.
bool is_type_word(std::string_view word) {
  // Asked only for a keyword that stands alone after TYPE. A word in this list leaves the
  // statement as it is, while another keyword there is taken as the name of a new TYPE.
  static const std::array<std::string_view, 21> words = {
      "AS",      "END",        "ANY",       "INTEGER", "LONG",      "SINGLE",   "DOUBLE",
      "STRING",  "_INTEGER64", "INTEGER64", "_BYTE",   "BYTE",      "_FLOAT",   "FLOAT",
      "_OFFSET", "OFFSET",     "_BIT",      "BIT",     "_UNSIGNED", "UNSIGNED", "_MEM",
  };
  return std::find_if(words.begin(), words.end(), [&](std::string_view type) {
           return ascii::equal_ignoring_case(word, type);
         }) != words.end();
}

/// Where a word's type suffix begins: no name holds these bytes.
std::size_t suffix_start(std::string_view word) {
  // The first suffix byte is enough, since the rest of a suffix follows it: "n~&" gives 1, so the
  // suffix is "~&". Without one the result is the word's size, so the part before it is the whole
  // word and the part after it is empty.
  const std::size_t at = word.find_first_of("$%&!#~`");
  return at == std::string_view::npos ? word.size() : at;
}

// The name without its suffix, in upper case: "Total&" and "TOTAL" both give "TOTAL". Procedures
// and fields are keyed by this alone; variables get the suffix added back, as "a$" and "a%" are
// two variables.
std::string base_key(std::string_view word) {
  return ascii::upper(word.substr(0, suffix_start(word)));
}

/// The suffix a type's values are written with; empty for a TYPE of the program's own.
std::string suffix_of_type(std::string_view upper_type) {
  // Dropping the underscore lets one table row serve both spellings. "_UNSIGNED _INTEGER64"
  // becomes "UNSIGNED _INTEGER64", the call below is given "_INTEGER64" and returns "&&", and the
  // result is "~&&". The type has to be in upper case already.
  if (upper_type.starts_with("_")) upper_type.remove_prefix(1);
  if (upper_type.starts_with("UNSIGNED ")) {
    const std::string rest = suffix_of_type(upper_type.substr(9));
    // A "~" alone is no suffix, so an unsigned type whose second part is not in the table gives an
    // empty result like other unmatched types.
    return rest.empty() ? "" : "~" + rest;
  }
  // Only the start is compared because a fixed length stays in the type's text: "STRING * 20" has
  // the suffix "$" just as "STRING" has.
  if (upper_type.starts_with("STRING")) return "$";
  static const std::array<std::pair<std::string_view, std::string_view>, 9> suffixes = {{
      {"INTEGER", "%"},
      {"LONG", "&"},
      {"SINGLE", "!"},
      {"DOUBLE", "#"},
      {"INTEGER64", "&&"},
      {"BYTE", "%%"},
      {"FLOAT", "##"},
      {"OFFSET", "%&"},
      {"BIT", "`"},
  }};
  for (const auto& [type, suffix] : suffixes) {
    if (upper_type == type) return std::string(suffix);
  }
  return "";
}

/// The type a suffix writes.
std::string type_of_suffix(std::string_view suffix) {
  static const std::array<std::pair<std::string_view, std::string_view>, 10> types = {{
      {"%", "INTEGER"},
      {"&", "LONG"},
      {"!", "SINGLE"},
      {"#", "DOUBLE"},
      {"$", "STRING"},
      {"&&", "_INTEGER64"},
      {"%%", "_BYTE"},
      {"##", "_FLOAT"},
      {"%&", "_OFFSET"},
      {"`", "_BIT"},
  }};
  const bool is_unsigned = suffix.starts_with("~");
  // The "~" is taken off before the table is searched and comes back as a word in front: "~&&" is
  // looked up as "&&" and gives "_UNSIGNED _INTEGER64".
  if (is_unsigned) suffix.remove_prefix(1);
  // A bit suffix can carry a width, as in "`4". Whatever follows the backquote is cut off so that
  // the table's single row matches.
  if (suffix.starts_with("`")) suffix = "`";
  for (const auto& [written, type] : types) {
    if (suffix == written) return (is_unsigned ? "_UNSIGNED " : "") + std::string(type);
  }
  return std::string(suffix);
}

bool is_word(const Token& token, std::string_view text, std::string_view upper_word) {
  return token.kind == TokenKind::word &&
         ascii::equal_ignoring_case(token.text_in(text), upper_word);
}

bool is_symbol(const Token& token, std::string_view text, char symbol) {
  return token.kind == TokenKind::symbol && token.size == 1 && text[token.begin] == symbol;
}

/// The file named in an '$INCLUDE: 'name' comment or REM text, if it is one.
std::optional<std::string_view> include_in_comment(std::string_view comment) {
  // The comment's own apostrophe is passed over together with the blanks. From "' $INCLUDE:
  // 'lib.bi'" the steps below find the "$", the word, the colon and the opening quote in turn, and
  // return "lib.bi"; a step that fails makes it an ordinary comment.
  std::size_t at = comment.find_first_not_of(" \t'");
  if (at == std::string_view::npos || comment[at] != '$') return std::nullopt;
  constexpr std::string_view include = "$INCLUDE";
  if (!ascii::equal_ignoring_case(comment.substr(at, include.size()), include)) return std::nullopt;
  at = comment.find_first_not_of(" \t", at + include.size());
  if (at == std::string_view::npos || comment[at] != ':') return std::nullopt;
  at = comment.find_first_not_of(" \t", at + 1);
  if (at == std::string_view::npos || comment[at] != '\'') return std::nullopt;
  const std::size_t end = comment.find('\'', at + 1);
  // Without a closing quote the name runs to the end of the comment. The result is a view into
  // `comment` and not a copy, which `include_at` needs to work out where the name stands in the
  // file.
  return comment.substr(at + 1, (end == std::string_view::npos ? comment.size() : end) - at - 1);
}

/// The file an include names: taken from the including file's folder, else the main file's.
std::optional<std::string> found_include(std::string_view folder, std::string_view main_folder,
                                         std::string_view name, SourceFiles& files) {
  // The order matters: a file beside the including one wins over one of the same name beside the
  // main file. `unchanged` repeats the search through this same function, so both come to the same
  // answer for the same files.
  std::optional<std::string> path = find_include(folder, name, files);
  if (!path) path = find_include(main_folder, name, files);
  return path;
}

}  // namespace

std::string_view kind_name(SymbolKind kind) {
  switch (kind) {
    case SymbolKind::sub: return "SUB";
    case SymbolKind::function: return "FUNCTION";
    case SymbolKind::def_fn: return "DEF FN";
    case SymbolKind::external: return "DECLARE";
    case SymbolKind::type: return "TYPE";
    case SymbolKind::field: return "field";
    case SymbolKind::variable: return "variable";
    case SymbolKind::array: return "array";
    case SymbolKind::constant: return "CONST";
    case SymbolKind::parameter: return "parameter";
    case SymbolKind::label: return "label";
  }
  return "";
}

// ---------------------------------------------------------------------------------------------
// Reading the program

/// Reads a program in two walks over its files, expanded where their includes stand: the first
/// finds the declarations, the second ties every other name to its symbol.
class ModelBuilder {
 public:
  ModelBuilder(ProgramModel& model, SourceFiles& files) : model_(model), files_(files) {}

  // Empties the lists of the last build but keeps `read_`, so a file whose text is the same need
  // not be split into tokens again. With `includes_only` it stops once the files are known,
  // leaving the model without symbols and occurrences.
  void build(const std::string& main_path, bool includes_only) {
    model_.files_.clear();
    model_.symbols_.clear();
    model_.occurrences_.clear();
    model_.problems_.clear();
    model_.includes_found_.clear();
    const std::optional<std::uint32_t> main = load(main_path);
    // A main file that can't be read leaves the model empty. `unchanged` returns false for a model
    // without files, so the next build tries again.
    if (!main) return;
    // Set before `expand`, since each include that is not found beside its own file is searched
    // for in this folder.
    main_folder_ = folder_of(main_path);
    expand(*main);
    if (includes_only) return;
    // One flag for each token of each file. The flags are made after the expansion because only
    // then is the number of files known, and the two walks index them without a check.
    marks_.resize(model_.files_.size());
    for (std::uint32_t file = 0; file < marks_.size(); ++file) {
      marks_[file].assign(tokens(file).size(), false);
    }
    // The whole program is searched for declarations before a single use is looked up, so a call
    // that stands above its SUB, or in a file included earlier, still finds it.
    walk(&ModelBuilder::declare_statement);
    walk(&ModelBuilder::use_statement);
    // Shared by a procedure and never named by the module: the SHARED declares it.
    for (const auto& shared : shared_first_) model_.occurrences_[shared.second].declares = true;
    // `occurrence_at` searches this list by halves, so it has to be in order of file and offset. A
    // file included twice gives occurrences with equal places, and the stable sort keeps those in
    // the order the walks added them. The sort has to come after the loop above, as
    // `shared_first_` holds indexes into the unsorted list.
    std::stable_sort(model_.occurrences_.begin(), model_.occurrences_.end(),
                     [](const Occurrence& a, const Occurrence& b) {
                       return a.place.file != b.place.file ? a.place.file < b.place.file
                                                           : a.place.begin < b.place.begin;
                     });
  }

 private:
  /// A run of one file's tokens, between its includes.
  struct Segment {
    // `file` is an index into the model's files; the tokens run from `begin` up to but not
    // including `end`. A segment can be empty, for instance after an include that is the file's
    // last token.
    std::uint32_t file;
    std::uint32_t begin;
    std::uint32_t end;
  };
  /// The names a scope declares, by key: a letter for the namespace, the name's letters in upper
  /// case, and its type's suffix.
  using Names = std::unordered_map<std::string, std::uint32_t>;
  /// The statement being read: its tokens, without line ends, continuations and comments.
  struct Statement {
    std::uint32_t file;
    std::vector<std::uint32_t> tokens;  ///< indexes into the file's tokens
  };

  // -- files and includes

  const std::vector<Token>& tokens(std::uint32_t file) const {
    // The result of `find` is used unchecked: `load` makes the entry in `read_` before it adds the
    // path to `files_`, so an index into `files_` has its tokens there.
    return model_.read_.find(model_.files_[file].path)->second.tokens;
  }
  std::string_view text(std::uint32_t file) const { return *model_.files_[file].text; }

  std::optional<std::uint32_t> load(const std::string& path) {
    // A path loaded before gives its old index. A file included several times therefore stands
    // once in `files_`, and all its segments share one token list and one set of marks.
    if (const auto known = model_.file_index(path)) return known;
    FileText text = files_.read(path);
    if (text == nullptr) return std::nullopt;
    ProgramModel::ReadFile& read = model_.read_[path];
    // The tokens follow from the text alone, so they are read again only where the text handed
    // over is not the one kept from an earlier load.
    if (read.text != text) {
      read.text = text;
      read_tokens(*text, read.tokens, WordTest(is_keyword_word));
    }
    model_.files_.push_back(ProgramFile{path, std::move(text)});
    return static_cast<std::uint32_t>(model_.files_.size() - 1);
  }

  /// The file an include at token `at` of `file` names, and where, if it is one.
  std::optional<std::pair<std::string_view, Place>> include_at(std::uint32_t file,
                                                               std::uint32_t at) const {
    const std::vector<Token>& all = tokens(file);
    const Token& token = all[at];
    const std::string_view code = text(file);
    std::optional<std::string_view> name;
    if (token.kind == TokenKind::comment || token.kind == TokenKind::rem_text) {
      name = include_in_comment(token.text_in(code));
    } else if (token.kind == TokenKind::metacommand &&
               ascii::equal_ignoring_case(token.text_in(code), "$INCLUDE") && at + 2 < all.size() &&
               all[at + 1].kind == TokenKind::metacommand_colon &&
               all[at + 2].kind == TokenKind::comment) {
      // $INCLUDE:'name' reads as the metacommand, its colon and a comment.
      name = include_in_comment(code.substr(token.begin, all[at + 2].end() - token.begin));
    }
    // Most tokens end here. A colon and comment that belong to a "$INCLUDE:'name'" also end here
    // when the loop in `expand` comes to them, as the comment alone does not start with "$", so
    // one include is not read twice.
    if (!name) return std::nullopt;
    // The name is a view into the file's text, so the distance between the two pointers is its
    // offset. The place covers the name only, without its quotes.
    const auto begin = static_cast<std::uint32_t>(name->data() - code.data());
    return std::pair{*name, Place{file, begin, begin + static_cast<std::uint32_t>(name->size())}};
  }

  // Looks through all tokens of the file, so the metacommand counts wherever it stands in it.
  bool included_once(std::uint32_t file) const {
    const std::string_view code = text(file);
    for (const Token& token : tokens(file)) {
      if (token.kind == TokenKind::metacommand &&
          ascii::equal_ignoring_case(token.text_in(code), "$INCLUDEONCE")) {
        return true;
      }
    }
    return false;
  }

  void expand(std::uint32_t file) {
    // A program that includes one file many times over is read up to here.
    constexpr std::size_t most_segments = 100000;
    // `expanding_` is the chain of files open at this moment and shows cycles; `expanded_` keeps
    // every file once opened and is asked about $INCLUDEONCE. One can't do the work of the other:
    // a file included twice in a row is no cycle.
    expanding_.push_back(file);
    expanded_.insert(file);
    std::uint32_t begin = 0;
    const auto count = static_cast<std::uint32_t>(tokens(file).size());
    for (std::uint32_t at = 0; at < count; ++at) {
      const auto include = include_at(file, at);
      if (!include) continue;
      // The include's token closes the segment before it. With an include at token 3 of 10, the
      // order becomes this file's tokens 0 to 3, the included file's segments, then this file's
      // tokens 4 to 9. The walks go by that order, so it decides what counts as declared first.
      segments_.push_back(Segment{file, begin, at + 1});
      begin = at + 1;
      // Beyond the limit the includes are passed over without a problem being noted, while the
      // files already open are still read to their ends.
      if (segments_.size() < most_segments) include_file(file, include->first, include->second);
    }
    segments_.push_back(Segment{file, begin, count});
    expanding_.pop_back();
  }

  void include_file(std::uint32_t file, std::string_view name, Place at) {
    const std::string including = model_.files_[file].path;
    std::optional<std::string> path =
        found_include(folder_of(including), main_folder_, name, files_);
    // Every search is noted, one that failed with an empty path. `unchanged` repeats these
    // searches and so notices a missing file that has appeared since.
    model_.includes_found_.push_back({folder_of(including), std::string(name), path.value_or("")});
    const std::optional<std::uint32_t> included = path ? load(*path) : std::nullopt;
    // Both a name that no folder holds and a path that could not be read end here, with the place
    // of the name for the message.
    if (!included) {
      model_.problems_.push_back({IncludeProblem::Kind::missing, at, std::string(name)});
      return;
    }
    // Where a includes b and b includes a, the chain is a, b when a comes up again. It is reported
    // and not entered, which keeps `expand` from calling itself without end.
    if (std::find(expanding_.begin(), expanding_.end(), *included) != expanding_.end()) {
      model_.problems_.push_back({IncludeProblem::Kind::cycle, at, std::string(name)});
      return;
    }
    // The chain is checked first, so a file that includes itself is a cycle even with
    // $INCLUDEONCE. A file seen here for the first time is expanded without looking for the
    // metacommand.
    if (expanded_.contains(*included) && included_once(*included)) return;
    expand(*included);
  }

  // -- statements

  void walk(void (ModelBuilder::*handle)(const Statement&)) {
    // The second walk has to begin exactly as the first did. A procedure or a DEFINT left over
    // from the end of the first walk would send the names at the program's start to other scopes
    // and suffixes. "!" stands for SINGLE, the type of a name for which nothing else is said.
    procedure_ = module_scope;
    def_fn_ = module_scope;
    type_ = module_scope;
    in_library_ = false;
    default_suffix_.fill("!");
    Statement statement;
    for (const Segment& segment : segments_) {
      const std::vector<Token>& all = tokens(segment.file);
      statement.file = segment.file;
      // A statement does not run over from one segment to the next, but the scope state does: a
      // SUB opened in one file may be closed in another.
      statement.tokens.clear();
      for (std::uint32_t at = segment.begin; at < segment.end; ++at) {
        const Token& token = all[at];
        // A token that begins a statement first hands over what was gathered before it. The check
        // for an empty list keeps the handlers from being called without tokens, as they read
        // token 0 unchecked.
        if ((token.flags & begins_statement) != 0 && !statement.tokens.empty()) {
          (this->*handle)(statement);
          statement.tokens.clear();
        }
        // What is dropped here holds no names, and without it the handlers can count positions:
        // after "DIM" and a continued line, the name is still at index 1. The words of a DATA line
        // are dropped too, or they would be taken for variables.
        switch (token.kind) {
          case TokenKind::line_end:
          case TokenKind::continuation:
          case TokenKind::comment:
          case TokenKind::rem_text:
          case TokenKind::data_text:
          case TokenKind::separator: break;
          default: statement.tokens.push_back(at);
        }
      }
      if (!statement.tokens.empty()) (this->*handle)(statement);
    }
  }

  const Token& token(const Statement& statement, std::size_t at) const {
    return tokens(statement.file)[statement.tokens[at]];
  }
  // Gives an empty view both past the end and for a token that is no word, so callers can look
  // ahead without a check and take empty to mean that no name stands here.
  std::string_view word_at(const Statement& statement, std::size_t at) const {
    if (at >= statement.tokens.size()) return {};
    const Token& found = token(statement, at);
    return found.kind == TokenKind::word ? found.text_in(text(statement.file)) : std::string_view();
  }
  bool word_is(const Statement& statement, std::size_t at, std::string_view upper_word) const {
    return at < statement.tokens.size() &&
           is_word(token(statement, at), text(statement.file), upper_word);
  }
  bool symbol_is(const Statement& statement, std::size_t at, char symbol) const {
    return at < statement.tokens.size() &&
           is_symbol(token(statement, at), text(statement.file), symbol);
  }
  Place place_of(const Statement& statement, std::size_t at) const {
    const Token& found = token(statement, at);
    return Place{statement.file, found.begin, found.end()};
  }
  /// The line that holds `place`, to its line end.
  Place line_of(Place place) const {
    const std::string_view code = text(place.file);
    // For "A" and "DIM B" on two lines, with B at offset 6, the search back from 5 finds the line
    // end at 1, so the line is 2 to 7. At offset 0 there is nothing to search before the place,
    // and a line end found at the place itself is not counted as one before it.
    const std::size_t start = code.rfind('\n', place.begin == 0 ? 0 : place.begin - 1);
    const std::size_t begin =
        start == std::string_view::npos || start >= place.begin ? 0 : start + 1;
    std::size_t end = code.find('\n', place.begin);
    if (end == std::string_view::npos) end = code.size();
    // The "\r" of a "\r\n" is left out, so the line's text is the same with either kind of line
    // end.
    if (end > begin && code[end - 1] == '\r') --end;
    return Place{place.file, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
  }
  // Marks belong to a file's tokens and not to a segment, so a token marked in one expansion of a
  // file is marked in its others as well.
  void mark(const Statement& statement, std::size_t at) {
    marks_[statement.file][statement.tokens[at]] = true;
  }
  bool marked(const Statement& statement, std::size_t at) const {
    return marks_[statement.file][statement.tokens[at]];
  }

  /// Past the ")" that closes the "(" at `at`, or the statement's end.
  std::size_t past_parens(const Statement& statement, std::size_t at) const {
    // `at` must stand on a "(", which brings the depth to 1 before a ")" can bring it down. For
    // the eight tokens of "(a(1), b)" the inner ")" leaves the depth at 1 and the last one returns
    // 8.
    std::size_t depth = 0;
    for (; at < statement.tokens.size(); ++at) {
      if (symbol_is(statement, at, '(')) ++depth;
      if (symbol_is(statement, at, ')') && --depth == 0) return at + 1;
    }
    return at;
  }

  // -- symbols

  std::uint32_t add_symbol(Symbol symbol) {
    symbol.statement = line_of(symbol.declaration);
    model_.symbols_.push_back(std::move(symbol));
    return static_cast<std::uint32_t>(model_.symbols_.size() - 1);
  }
  void add_occurrence(Place place, std::uint32_t symbol, bool declares) {
    model_.occurrences_.push_back(Occurrence{place, symbol, declares});
  }
  // The table of a procedure is made on first use, so asking for a scope without names gives an
  // empty table.
  Names& names_of(std::uint32_t scope) {
    return scope == module_scope ? module_names_ : procedure_names_[scope];
  }
  /// The scope a variable declared here goes to: a DEF FN's are the module's.
  std::uint32_t variable_scope() const { return procedure_; }

  std::string default_suffix(std::string_view upper_base) const {
    // The first letter decides. After DEFINT A-C, "COUNT" gives "%" and "TOTAL" still "!". A name
    // that starts with something other than a letter, such as "_", has no entry in the table and
    // gives "!".
    const char first = upper_base.empty() ? 'A' : upper_base[0];
    if (first < 'A' || first > 'Z') return "!";
    return default_suffix_[static_cast<std::size_t>(first - 'A')];
  }

  /// The keys a variable `word` declared with `upper_type` (empty: none given) is found by.
  std::vector<std::string> variable_keys(char space, std::string_view word,
                                         std::string_view upper_type) const {
    const std::string base = base_key(word);
    const std::string_view suffix = word.substr(suffix_start(word));
    std::string key(1, space);
    key += base;
    // A typed declaration is filed twice: "total AS LONG" under "VTOTAL:as" for the bare name and
    // "VTOTAL:&" for "total&". With a TYPE of the program's, "p AS Point" gets "VP:as" and
    // "VP:TPOINT". Without AS there is one key, so "a$" and "a%" stay apart.
    if (!upper_type.empty()) {
      const std::string type_suffix = suffix_of_type(upper_type);
      return {key + ":as",
              key + ":" + (type_suffix.empty() ? "T" + std::string(upper_type) : type_suffix)};
    }
    return {key + ":" + (suffix.empty() ? default_suffix(base) : std::string(suffix))};
  }

  // The type after AS comes first, then the name's own suffix, then the default for its first
  // letter at this point of the walk.
  std::string type_text(std::string_view word, std::string_view given) const {
    if (!given.empty()) return std::string(given);
    const std::string_view suffix = word.substr(suffix_start(word));
    return type_of_suffix(suffix.empty() ? default_suffix(base_key(word)) : suffix);
  }

  /// Declares a variable, array, constant or parameter in `scope`, or finds the one it declares
  /// again (on another $IF branch, or by REDIM).
  void declare_variable(const Statement& statement, std::size_t at, SymbolKind kind,
                        std::string_view given_type, std::uint32_t scope, bool shared) {
    const std::string_view word = word_at(statement, at);
    const bool array = kind == SymbolKind::array;
    const std::string upper_type = ascii::upper(given_type);
    const std::vector<std::string> keys = variable_keys(array ? 'A' : 'V', word, upper_type);
    Names& names = names_of(scope);
    // Marked whether the name is new or known: either way an occurrence is added here, and the
    // second walk would add another for an unmarked token.
    mark(statement, at);
    // One key in common is enough to count as the same variable. After "DIM x AS SINGLE", a "DIM
    // x!" finds "VX:!" and adds an occurrence that declares, while the symbol keeps its first
    // type.
    for (const std::string& key : keys) {
      if (const auto found = names.find(key); found != names.end()) {
        takes_declaration(found->second, place_of(statement, at), false);
        add_occurrence(place_of(statement, at), found->second, true);
        return;
      }
    }
    Symbol symbol;
    symbol.name = std::string(word);
    symbol.kind = kind;
    symbol.type = type_text(word, given_type);
    symbol.scope = scope;
    symbol.shared = shared;
    symbol.declaration = place_of(statement, at);
    const std::uint32_t index = add_symbol(std::move(symbol));
    for (const std::string& key : keys) names.emplace(key, index);
    // A bare name finds a constant whatever its type.
    if (kind == SymbolKind::constant) names.emplace("V" + base_key(word) + ":as", index);
    add_occurrence(place_of(statement, at), index, true);
  }

  /// Where the module declares or first uses a name a procedure shared before it, that is its
  /// declaration: true where `symbol` is one such.
  bool takes_declaration(std::uint32_t symbol, Place place, bool by_use) {
    // Only the module can take such a name over; another procedure that shares it leaves it
    // waiting.
    if (procedure_ != module_scope) return false;
    const auto found = shared_first_.find(symbol);
    if (found == shared_first_.end()) return false;
    // Removed at once, so the first place in the module wins and later ones are plain uses. With
    // SHARED total in a SUB and "Total = 1" further down in the module, the symbol gets the name
    // "Total", that place and that line, and counts as implicit because a use declared it.
    shared_first_.erase(found);
    Symbol& declared = model_.symbols_[symbol];
    declared.name = std::string(text(place.file).substr(place.begin, place.end - place.begin));
    declared.declaration = place;
    declared.statement = line_of(place);
    declared.implicit = by_use;
    return true;
  }

  /// Reads the type after an AS at `at`: its words as written, and the index past them.
  std::pair<std::string, std::size_t> read_type(const Statement& statement, std::size_t at) const {
    std::string type;
    const std::string_view code = text(statement.file);
    // Takes keywords as long as they follow one another, or else one word of the program's, and a
    // length. From "STRING * 20, b" it takes STRING, "*" and 20 and stops at the comma; "_UNSIGNED
    // LONG" takes both words. In "AS INTEGER x, y" it stops at x, which the callers then read as a
    // name.
    while (at < statement.tokens.size()) {
      const Token& part = token(statement, at);
      const std::string_view written = part.text_in(code);
      const bool keyword = part.kind == TokenKind::word && is_keyword_word(written);
      // A number belongs to the type only right after "*". The test on the last character works
      // because the blank is put before each part and not after it.
      const bool length = is_symbol(part, code, '*') ||
                          (part.kind == TokenKind::number && !type.empty() && type.back() == '*');
      if (!type.empty() && !keyword && !length) break;
      if (part.kind != TokenKind::word && !length) break;
      if (!type.empty()) type += ' ';
      type += written;
      ++at;
      if (!keyword && !length) break;  // a TYPE of the program's: one word
    }
    return {type, at};
  }

  // -- the first walk: declarations

  void declare_statement(const Statement& statement) {
    const Token& first = token(statement, 0);
    // Labels come first as they count in each state, even between the lines of a TYPE.
    if (first.kind == TokenKind::label || first.kind == TokenKind::line_number) {
      declare_label(statement);
      return;
    }
    if (first.kind != TokenKind::word) return;
    // Inside a TYPE every statement is a field line until END TYPE, so a field with a name like a
    // statement's keyword is not read as that statement. `type_` is the index of the TYPE the
    // fields go to.
    if (type_ != module_scope) {
      if (word_is(statement, 0, "END") && word_is(statement, 1, "TYPE")) {
        type_ = module_scope;
      } else {
        declare_fields(statement);
      }
      return;
    }
    // The SUB and FUNCTION lines of a library block have no body. They are declared without
    // opening a scope, or everything after them would be taken as local to them.
    if (in_library_) {
      if (word_is(statement, 0, "END") && word_is(statement, 1, "DECLARE")) {
        in_library_ = false;
      } else if (word_is(statement, 0, "SUB") || word_is(statement, 0, "FUNCTION")) {
        declare_procedure(statement, 1, SymbolKind::external, false);
      }
      return;
    }
    const std::string keyword = ascii::upper(first.text_in(text(statement.file)));
    if (keyword == "SUB" || keyword == "FUNCTION") {
      declare_procedure(statement, 1, keyword == "SUB" ? SymbolKind::sub : SymbolKind::function,
                        true);
    } else if (keyword == "END") {
      // The second word decides: END alone and END IF leave the scope as it is.
      if (word_is(statement, 1, "SUB") || word_is(statement, 1, "FUNCTION"))
        procedure_ = module_scope;
      if (word_is(statement, 1, "DEF")) def_fn_ = module_scope;
    } else if (keyword == "DEF") {
      declare_def_fn(statement);
    } else if (keyword.starts_with("DEF") && keyword.size() == 6) {
      // "DEF" and three letters, of which the last three are passed on: DEFINT gives "INT". Other
      // words of this shape come through as well and change nothing there.
      set_default_types(statement, keyword.substr(3));
    } else if (keyword == "DECLARE") {
      declare_declare(statement);
    } else if (keyword == "TYPE" && opens_type(statement)) {
      declare_type(statement);
    } else if (keyword == "DIM" || keyword == "REDIM" || keyword == "STATIC" ||
               keyword == "COMMON") {
      declare_list(statement, keyword);
    } else if (keyword == "SHARED") {
      share_list(statement);
    } else if (keyword == "CONST") {
      declare_constants(statement);
    }
  }

  void declare_label(const Statement& statement) {
    std::string_view name = token(statement, 0).text_in(text(statement.file));
    // The place is cut to match, so the occurrence covers the name without its colon. A line
    // number goes the same way: 100 gets the key "L100".
    if (name.ends_with(':')) name.remove_suffix(1);
    const std::string key = "L" + ascii::upper(name);
    // Labels belong to the procedure they stand in, so two procedures can each have one of the
    // same name. A second one in the same scope adds an occurrence to the first.
    Names& names = names_of(procedure_);
    mark(statement, 0);
    Place place = place_of(statement, 0);
    place.end = place.begin + static_cast<std::uint32_t>(name.size());
    if (const auto found = names.find(key); found != names.end()) {
      add_occurrence(place, found->second, true);
      return;
    }
    Symbol symbol;
    symbol.name = std::string(name);
    symbol.kind = SymbolKind::label;
    symbol.scope = procedure_;
    symbol.declaration = place;
    const std::uint32_t index = add_symbol(std::move(symbol));
    names.emplace(key, index);
    add_occurrence(place, index, true);
  }

  /// The procedure named at `at` (SUB, FUNCTION, a DECLARE's or a library's); `opens` when its
  /// body follows.
  std::uint32_t declare_procedure(const Statement& statement, std::size_t at, SymbolKind kind,
                                  bool opens) {
    const std::string_view name = word_at(statement, at);
    if (name.empty()) return module_scope;
    // The key leaves out the suffix, so "Area!" and "Area" are one procedure. Procedures share
    // `global_names_` with TYPEs and fields, and the "P" in front keeps them apart.
    const std::string key = "P" + base_key(name);
    mark(statement, at);
    const Place place = place_of(statement, at);
    std::uint32_t index = module_scope;
    // A definition after a DECLARE takes over the kind, the name and the place, so the symbol
    // points at the body. A DECLARE after the definition changes none of these. Both keep the same
    // index, and with it their occurrences.
    if (const auto found = global_names_.find(key); found != global_names_.end()) {
      index = found->second;
      Symbol& known = model_.symbols_[index];
      // A DECLARE names what a SUB or FUNCTION defines, before or after it.
      if (kind != SymbolKind::external && known.kind == SymbolKind::external) {
        known.kind = kind;
        known.name = std::string(name);
        known.declaration = place;
        known.statement = line_of(place);
      }
    } else {
      Symbol symbol;
      symbol.name = std::string(name);
      symbol.kind = kind;
      const std::string_view suffix = name.substr(suffix_start(name));
      // A DECLARE without a suffix is left without a type, since `external` does not tell a SUB
      // from a FUNCTION.
      if (kind == SymbolKind::function || kind == SymbolKind::def_fn || !suffix.empty()) {
        symbol.type = kind == SymbolKind::sub ? "" : type_text(name, "");
      }
      symbol.declaration = place;
      index = add_symbol(std::move(symbol));
      global_names_.emplace(key, index);
    }
    add_occurrence(place, index, true);
    if (opens) {
      procedure_ = index;
      // Emptied so that a second definition of the name, as on another $IF branch, starts without
      // the parameters and variables of the one before.
      procedure_names_[index].clear();
    }
    std::size_t next = at + 1;
    if (symbol_is(statement, next, '(')) {
      next = declare_parameters(statement, next, opens ? index : module_scope);
    }
    if (word_is(statement, next, "AS") && kind != SymbolKind::sub) {
      const auto [type, past] = read_type(statement, next + 1);
      // A suffix on the name wins over the AS: for a name without one the type is set here, also
      // where a DECLARE made the symbol earlier.
      if (suffix_start(name) == name.size()) model_.symbols_[index].type = type;
    }
    return index;
  }

  /// Reads a parameter list from its "(" at `at`; declares them in `scope`, or where that is the
  /// module's (a DECLARE), only marks their names. Returns the index past its ")".
  std::size_t declare_parameters(const Statement& statement, std::size_t at, std::uint32_t scope) {
    const std::size_t end = past_parens(statement, at);
    std::size_t item = at + 1;
    // `end` is one past the ")", so a name has to stand at least one token before it. "()" ends at
    // once, and in "(a, b)" the items are at 1 and 3.
    while (item + 1 < end) {
      while (word_is(statement, item, "BYVAL") || word_is(statement, item, "BYREF") ||
             word_is(statement, item, "OPTIONAL")) {
        ++item;
      }
      // Goes to the comma that ends this parameter, stepping over a "()" with all it holds. The
      // first token is the name and is passed by one step.
      std::size_t next = item;
      while (next + 1 < end && !symbol_is(statement, next, ','))
        next = next == item ? next + 1 : past_if_paren(statement, next);
      if (!word_at(statement, item).empty() && !is_keyword_word(word_at(statement, item))) {
        const bool array = symbol_is(statement, item + 1, '(');
        std::string type;
        for (std::size_t look = item + 1; look < next; ++look) {
          if (word_is(statement, look, "AS")) type = read_type(statement, look + 1).first;
        }
        // The names in a DECLARE belong to no body. They are marked without a symbol, as the
        // second walk would otherwise declare them as variables of the module.
        if (scope == module_scope) {
          mark(statement, item);
        } else {
          declare_variable(statement, item, array ? SymbolKind::array : SymbolKind::parameter, type,
                           scope, false);
        }
      }
      item = next + 1;
    }
    return end;
  }
  std::size_t past_if_paren(const Statement& statement, std::size_t at) const {
    return symbol_is(statement, at, '(') ? past_parens(statement, at) : at + 1;
  }

  void declare_def_fn(const Statement& statement) {
    const std::string_view name = word_at(statement, 1);
    if (!is_def_fn_name(name)) return;
    // Called without opening a scope, since `def_fn_` or `def_fn_statement_` says where a DEF FN
    // is read, not `procedure_`. Its parameters are only marked by that call; they are declared in
    // the function's own table just below.
    const std::uint32_t index = declare_procedure(statement, 1, SymbolKind::def_fn, false);
    procedure_names_[index].clear();
    const std::uint32_t outer = procedure_;
    std::size_t next = 2;
    if (symbol_is(statement, next, '(')) next = declare_parameters(statement, next, index);
    // Without "=" its body follows, to END DEF.
    bool single_line = false;
    // Starts past the parameter list. "DEF FNa(x) = x * 2" is complete in one statement, while
    // "DEF FNa(x)" leaves its function open until END DEF.
    for (std::size_t at = next; at < statement.tokens.size(); ++at) {
      single_line = single_line || symbol_is(statement, at, '=');
    }
    if (!single_line) def_fn_ = index;
    procedure_ = outer;
    def_fn_statement_ = single_line ? index : module_scope;
  }

  // Runs in both walks, at the same statements, so a bare name gets the same default suffix when
  // it is looked up as when it was declared.
  void set_default_types(const Statement& statement, std::string_view type) {
    static const std::array<std::pair<std::string_view, std::string_view>, 5> suffixes = {
        {{"INT", "%"}, {"LNG", "&"}, {"SNG", "!"}, {"DBL", "#"}, {"STR", "$"}}};
    std::string suffix;
    for (const auto& [name, written] : suffixes) {
      if (type == name) suffix = written;
    }
    if (suffix.empty()) return;
    const std::string_view code = text(statement.file);
    char from = 0;
    bool range = false;
    for (std::size_t at = 1; at < statement.tokens.size(); ++at) {
      const Token& part = token(statement, at);
      const std::string_view written = part.text_in(code);
      if (part.kind == TokenKind::symbol && written == "-") {
        range = true;
      } else if (part.kind == TokenKind::word && !written.empty() && ascii::is_letter(written[0])) {
        const char letter = ascii::to_upper(written[0]);
        // In "A-C, X" the A sets itself and is kept in `from`, the "-" makes C fill A to C, the
        // comma forgets `from`, and X sets only itself. Taking the smaller and the larger letter
        // lets a range be written backwards.
        const char begin = range && from != 0 ? std::min(from, letter) : letter;
        const char end = range && from != 0 ? std::max(from, letter) : letter;
        for (char c = begin; c <= end; ++c)
          default_suffix_[static_cast<std::size_t>(c - 'A')] = suffix;
        from = letter;
        range = false;
      } else if (part.kind == TokenKind::symbol && written == ",") {
        from = 0;
      }
      // The letters are words to the tokenizer. Without the mark the second walk would take "A"
      // and "Z" in DEFINT A-Z for variables.
      mark(statement, at);
    }
  }

  void declare_declare(const Statement& statement) {
    if (word_is(statement, 1, "SUB") || word_is(statement, 1, "FUNCTION")) {
      const std::uint32_t index = declare_procedure(statement, 2, SymbolKind::external, false);
      (void)index;
      return;
    }
    // Looks at every word, as others may stand between DECLARE and LIBRARY. The block lasts until
    // END DECLARE.
    for (std::size_t at = 1; at < statement.tokens.size(); ++at) {
      if (word_is(statement, at, "LIBRARY")) in_library_ = true;
    }
  }

  /// "TYPE name" opens a TYPE: a name spelled like a keyword only where it stands alone, and
  /// never one that reads as a type of the language's own.
  bool opens_type(const Statement& statement) const {
    const std::string_view name = word_at(statement, 1);
    if (name.empty()) return false;
    if (!is_keyword_word(name)) return true;
    return statement.tokens.size() == 2 && !is_type_word(name);
  }

  void declare_type(const Statement& statement) {
    const std::string_view name = word_at(statement, 1);
    mark(statement, 1);
    Symbol symbol;
    symbol.name = std::string(name);
    symbol.kind = SymbolKind::type;
    symbol.declaration = place_of(statement, 1);
    const std::string key = "T" + ascii::upper(name);
    // A TYPE written again, as on another $IF branch, keeps its first symbol. Its fields are then
    // added to those already known, under the same index.
    if (const auto found = global_names_.find(key); found != global_names_.end()) {
      type_ = found->second;
      add_occurrence(place_of(statement, 1), type_, true);
      return;
    }
    type_ = add_symbol(std::move(symbol));
    global_names_.emplace(key, type_);
    add_occurrence(place_of(statement, 1), type_, true);
  }

  /// A field line of a TYPE: "name AS type", or "AS type name, name".
  void declare_fields(const Statement& statement) {
    if (word_is(statement, 0, "AS")) {
      const auto [type, past] = read_type(statement, 1);
      // In "AS INTEGER x, y" the words after the type are all names, and the commas are passed
      // over because `word_at` gives them as empty.
      for (std::size_t at = past; at < statement.tokens.size(); ++at) {
        if (!word_at(statement, at).empty()) declare_field(statement, at, type);
      }
      return;
    }
    std::string type;
    for (std::size_t at = 1; at < statement.tokens.size(); ++at) {
      if (word_is(statement, at, "AS")) type = read_type(statement, at + 1).first;
    }
    if (!word_at(statement, 0).empty()) declare_field(statement, 0, type);
  }

  void declare_field(const Statement& statement, std::size_t at, std::string_view type) {
    const std::string_view name = word_at(statement, at);
    // The TYPE's index is part of the key, so x in two TYPEs gives two symbols: "F3:X" and "F7:X".
    // `use_fields` builds the same key from the type of what stands before the dot.
    const std::string key = "F" + std::to_string(type_) + ":" + base_key(name);
    mark(statement, at);
    if (const auto found = global_names_.find(key); found != global_names_.end()) {
      add_occurrence(place_of(statement, at), found->second, true);
      return;
    }
    Symbol symbol;
    symbol.name = std::string(name);
    symbol.kind = SymbolKind::field;
    symbol.type = type_text(name, type);
    symbol.parent = type_;
    symbol.declaration = place_of(statement, at);
    const std::uint32_t index = add_symbol(std::move(symbol));
    global_names_.emplace(key, index);
    add_occurrence(place_of(statement, at), index, true);
  }

  /// DIM, REDIM, STATIC and COMMON: "[SHARED] name[(...)] [AS type], ...", or QB64's
  /// "AS type name, ...".
  void declare_list(const Statement& statement, std::string_view keyword) {
    std::size_t at = 1;
    bool shared = false;
    // The words are taken in whatever order they stand, and only SHARED is remembered.
    while (word_is(statement, at, "SHARED") || word_is(statement, at, "PRESERVE") ||
           word_is(statement, at, "_PRESERVE")) {
      shared = shared || word_is(statement, at, "SHARED");
      ++at;
    }
    if (symbol_is(statement, at, '/')) {  // COMMON's block name
      at += 1;
      while (at < statement.tokens.size() && !symbol_is(statement, at, '/')) mark(statement, at++);
      ++at;
    }
    std::string common_type;
    if (word_is(statement, at, "AS")) std::tie(common_type, at) = read_type(statement, at + 1);
    // COMMON names belong to the module even where a procedure is open; the others go to the
    // procedure being read.
    const bool in_procedure = procedure_ != module_scope && keyword != "COMMON";
    const std::uint32_t scope = in_procedure ? procedure_ : module_scope;
    while (at < statement.tokens.size()) {
      // In "DIM SHARED a(10) AS LONG, b" the name a is at 2, its parentheses end before 6, the
      // type is read from 7, and the comma at 8 puts the next name at 9. Reading on from there,
      // the loop does not take a bound or a type for a name.
      const std::size_t name = at;
      std::size_t next = at + 1;
      const bool array = symbol_is(statement, next, '(');
      if (array) next = past_parens(statement, next);
      std::string type = common_type;
      if (word_is(statement, next, "AS")) std::tie(type, next) = read_type(statement, next + 1);
      const std::string_view word = word_at(statement, name);
      if (!word.empty() && !is_keyword_word(word)) {
        // An array already seen only gets another occurrence. Without this a REDIM in a procedure
        // would declare a local array in place of the module's shared one.
        if (keyword == "REDIM" && array && redeclare(statement, name)) {
        } else {
          declare_variable(statement, name, array ? SymbolKind::array : SymbolKind::variable, type,
                           scope, shared && scope == module_scope);
        }
      }
      while (next < statement.tokens.size() && !symbol_is(statement, next, ','))
        next = past_if_paren(statement, next);
      at = next + 1;
    }
  }

  /// A REDIM of an array the scope sees already: true where it is one.
  bool redeclare(const Statement& statement, std::size_t at) {
    const std::optional<std::uint32_t> found = find_variable(word_at(statement, at), true);
    if (!found) return false;
    mark(statement, at);
    takes_declaration(*found, place_of(statement, at), false);
    add_occurrence(place_of(statement, at), *found, true);
    return true;
  }

  /// SHARED in a procedure: its names are the module's.
  void share_list(const Statement& statement) {
    // In the module itself there is nothing to share, so the statement declares nothing.
    if (procedure_ == module_scope) return;
    for (std::size_t at = 1; at < statement.tokens.size();) {
      std::size_t next = at + 1;
      const bool array = symbol_is(statement, next, '(');
      if (array) next = past_parens(statement, next);
      std::string type;
      if (word_is(statement, next, "AS")) std::tie(type, next) = read_type(statement, next + 1);
      const std::string_view word = word_at(statement, at);
      if (!word.empty() && !is_keyword_word(word)) share(statement, at, array, type);
      while (next < statement.tokens.size() && !symbol_is(statement, next, ',')) ++next;
      at = next + 1;
    }
  }

  void share(const Statement& statement, std::size_t at, bool array, std::string_view type) {
    const std::string_view word = word_at(statement, at);
    const std::vector<std::string> keys =
        variable_keys(array ? 'A' : 'V', word, ascii::upper(type));
    std::optional<std::uint32_t> index;
    // A name the module already has is neither marked nor given an occurrence here; the second
    // walk does that when it meets the token as a use.
    for (const std::string& key : keys) {
      if (const auto found = module_names_.find(key); found != module_names_.end())
        index = found->second;
    }
    if (!index) {
      // Shared before the module names it: the module's, declared where the module first
      // declares or uses it.
      declare_variable(statement, at, array ? SymbolKind::array : SymbolKind::variable, type,
                       module_scope, false);
      // No key was in the module's table, so `declare_variable` has just added a new symbol and
      // its occurrence, and both are the last of their lists. The occurrence does not count as
      // declaring while the name waits for its place in the module.
      index = static_cast<std::uint32_t>(model_.symbols_.size() - 1);
      model_.occurrences_.back().declares = false;
      shared_first_.emplace(*index, model_.occurrences_.size() - 1);
    }
    // With the entry in the procedure's own table, `find_variable` finds the name there and does
    // not ask whether the symbol is marked as shared. A name the procedure already has under a key
    // stays as it is.
    for (const std::string& key : keys) procedure_names_[procedure_].emplace(key, *index);
  }

  void declare_constants(const Statement& statement) {
    bool at_name = true;
    std::size_t depth = 0;
    // A comma starts a new name only outside parentheses. In "CONST A = (1 + 2), B = 3" the names
    // are A and B, and the words of the values are left for the second walk to look up.
    for (std::size_t at = 1; at < statement.tokens.size(); ++at) {
      if (symbol_is(statement, at, '(')) ++depth;
      if (symbol_is(statement, at, ')') && depth > 0) --depth;
      if (depth == 0 && symbol_is(statement, at, ',')) {
        at_name = true;
        continue;
      }
      if (at_name && !word_at(statement, at).empty() && !is_keyword_word(word_at(statement, at))) {
        declare_variable(statement, at, SymbolKind::constant, "", procedure_, false);
      }
      at_name = false;
    }
  }

  // -- the second walk: uses

  /// The variable (array where `array`) `word` names from where the walk stands, if declared.
  std::optional<std::uint32_t> find_variable(std::string_view word, bool array) {
    const char space = array ? 'A' : 'V';
    const std::string base = base_key(word);
    const std::string_view suffix = word.substr(suffix_start(word));
    std::vector<std::string> keys;
    // A bare name tries the variable declared with AS first, then the one with the default suffix.
    // A written suffix gives one key, which also finds a typed one: "n&" finds "n AS LONG".
    if (suffix.empty()) {
      keys.push_back(space + base + ":as");
      keys.push_back(space + base + ":" + default_suffix(base));
    } else {
      keys.push_back(space + base + ":" + std::string(suffix));
    }
    // The parameters of a DEF FN hide names outside it, so its tables come first. What they don't
    // hold is looked up in the surrounding scope.
    for (const std::uint32_t scope : {def_fn_statement_, def_fn_}) {
      if (scope == module_scope) continue;
      for (const std::string& key : keys) {
        if (const auto found = procedure_names_[scope].find(key);
            found != procedure_names_[scope].end()) {
          return found->second;
        }
      }
    }
    const bool in_procedure = procedure_ != module_scope;
    for (const std::string& key : keys) {
      if (in_procedure) {
        const Names& names = procedure_names_[procedure_];
        if (const auto found = names.find(key); found != names.end()) return found->second;
        continue;
      }
      if (const auto found = module_names_.find(key); found != module_names_.end())
        return found->second;
    }
    if (in_procedure) {
      // A procedure sees the module's shared names and constants.
      for (const std::string& key : keys) {
        const auto found = module_names_.find(key);
        if (found == module_names_.end()) continue;
        const Symbol& symbol = model_.symbols_[found->second];
        // A plain variable of the module is not seen from a procedure. The search then ends
        // without a result, and `use_name` declares a local one of that name.
        if (symbol.shared || symbol.kind == SymbolKind::constant) return found->second;
      }
    }
    return std::nullopt;
  }

  std::optional<std::uint32_t> find_global(char space, std::string_view word) const {
    const auto found = global_names_.find(space + base_key(word));
    if (found == global_names_.end()) return std::nullopt;
    return found->second;
  }

  std::optional<std::uint32_t> find_label(std::string_view written) {
    const std::string key = "L" + ascii::upper(written);
    // A label of the procedure comes before one of the module. In the module both scopes are the
    // same, and the loop stops after the first.
    for (const std::uint32_t scope : {procedure_, module_scope}) {
      const Names& names = names_of(scope);
      if (const auto found = names.find(key); found != names.end()) return found->second;
      if (scope == module_scope) break;
    }
    return std::nullopt;
  }

  /// The TYPE of the values of `symbol`, if it is one of the program's.
  std::optional<std::uint32_t> record_type_of(std::uint32_t symbol) const {
    // The built-in types have no entry under "T", so a LONG gives nothing and a dot after it is
    // not followed.
    const auto found = global_names_.find("T" + ascii::upper(model_.symbols_[symbol].type));
    if (found == global_names_.end()) return std::nullopt;
    return found->second;
  }

  void use_statement(const Statement& statement) {
    const Token& first = token(statement, 0);
    // Comes before the tokens are looked at, so the names on a SUB or one-line DEF FN line are
    // already looked up inside it.
    track_scope(statement);
    if (first.kind == TokenKind::label || first.kind == TokenKind::line_number ||
        first.kind == TokenKind::metacommand) {
      return;
    }
    const std::string_view code = text(statement.file);
    bool label_list = false;  // after GOTO, GOSUB, RESTORE, RESUME, RETURN
    // A statement that is a number follows THEN or ELSE: it is a line to go to.
    bool after_then = first.kind == TokenKind::number;
    bool after_as = false;                                  // a type's name may follow
    // A stack, because indexes nest. In "pts(i).x" the array pushes its record type, the ")" takes
    // it off, and the "." right after it leads to the field x. A parenthesis that only groups
    // pushes an empty entry, so the ends still match.
    std::vector<std::optional<std::uint32_t>> paren_types;  // of the arrays whose "(" are open
    std::optional<std::uint32_t> closed_type;  // the record type of what a ")" just closed
    for (std::size_t at = 0; at < statement.tokens.size(); ++at) {
      const Token& part = token(statement, at);
      const std::string_view written = part.text_in(code);
      // What a ")" closed counts for the next token only. It is moved out here, so a dot further
      // on is not tied to it.
      std::optional<std::uint32_t> record = closed_type;
      closed_type.reset();
      if (part.kind == TokenKind::symbol) {
        if (written == "(") paren_types.push_back(std::nullopt);
        if (written == ")" && !paren_types.empty()) {
          closed_type = paren_types.back();
          paren_types.pop_back();
        }
        if (written == "." && record && at + 1 < statement.tokens.size() &&
            token(statement, at + 1).kind == TokenKind::word) {
          ++at;
          use_fields(statement, at, *record, 0);
        }
        // A comma leaves the list open: in "ON n GOTO first, second" both names are labels.
        // Another symbol ends it.
        if (written != ",") label_list = false;
        after_then = false;
        continue;
      }
      if ((part.kind == TokenKind::number && (label_list || after_then)) ||
          (part.kind == TokenKind::word && label_list && !is_keyword_word(written))) {
        // A label that was not found is passed over, and not declared as a variable.
        if (const auto label = find_label(written))
          add_occurrence(place_of(statement, at), *label, false);
        after_then = false;
        continue;
      }
      after_then = false;
      // Marked tokens already have what they need from the first walk. Reading them again would
      // give a declaration a second occurrence.
      if (part.kind != TokenKind::word || marked(statement, at)) continue;
      // Comes before the keyword test, which would otherwise pass over such a name. A built-in
      // type has no TYPE symbol and goes on to that test.
      if (after_as && is_keyword_word(written)) {
        // A TYPE of the program's spelled like a keyword.
        if (const auto type = find_global('T', written)) {
          after_as = false;
          add_occurrence(place_of(statement, at), *type, false);
          continue;
        }
      }
      if (is_keyword_word(written)) {
        const std::string keyword = ascii::upper(written.substr(0, suffix_start(written)));
        label_list = keyword == "GOTO" || keyword == "GOSUB" || keyword == "RESTORE" ||
                     keyword == "RESUME" || keyword == "RETURN";
        after_then = keyword == "THEN" || keyword == "ELSE";
        after_as = keyword == "AS";
        continue;
      }
      // An unknown name after AS is left without a symbol, since it is a type and must not become
      // a variable.
      if (after_as) {
        after_as = false;
        if (const auto type = find_global('T', written))
          add_occurrence(place_of(statement, at), *type, false);
        continue;
      }
      const bool paren = symbol_is(statement, at + 1, '(');
      const std::optional<std::uint32_t> symbol = use_name(statement, at, paren);
      if (paren && symbol) {
        // Steps over the "(", whose entry is pushed here with the record type. Read as a symbol it
        // would push an empty one on top, and the field after the ")" would not be found.
        ++at;
        paren_types.push_back(record_type_of(*symbol));
      }
    }
  }

  /// Follows SUB, FUNCTION, DEF FN and their ends, as the first walk did.
  void track_scope(const Statement& statement) {
    // A one-line DEF FN holds for its own statement only, so it ends as soon as the next one is
    // tracked.
    def_fn_statement_ = module_scope;
    if (type_ != module_scope) {
      if (word_is(statement, 0, "END") && word_is(statement, 1, "TYPE")) type_ = module_scope;
      return;
    }
    if (in_library_) {
      if (word_is(statement, 0, "END") && word_is(statement, 1, "DECLARE")) in_library_ = false;
      return;
    }
    const std::string_view first = word_at(statement, 0);
    const std::string keyword = ascii::upper(first);
    if (keyword == "SUB" || keyword == "FUNCTION") {
      if (const auto procedure = find_global('P', word_at(statement, 1))) procedure_ = *procedure;
    } else if (keyword == "END") {
      if (word_is(statement, 1, "SUB") || word_is(statement, 1, "FUNCTION"))
        procedure_ = module_scope;
      if (word_is(statement, 1, "DEF")) def_fn_ = module_scope;
    } else if (keyword == "DEF" && is_def_fn_name(word_at(statement, 1))) {
      const auto procedure = find_global('P', word_at(statement, 1));
      bool single_line = false;
      for (std::size_t at = 2; at < statement.tokens.size(); ++at) {
        single_line = single_line || symbol_is(statement, at, '=');
      }
      if (procedure) (single_line ? def_fn_statement_ : def_fn_) = *procedure;
    } else if (keyword.starts_with("DEF") && keyword.size() == 6) {
      set_default_types(statement, keyword.substr(3));
    } else if (keyword == "TYPE" && opens_type(statement)) {
      // This walk only asks whether a TYPE is open, so a value other than `module_scope` will do
      // and is not used as a symbol. The field lines still go through `use_statement`, which ties
      // the types after their AS.
      type_ = 0;
    } else if (keyword == "DECLARE") {
      for (std::size_t at = 1; at < statement.tokens.size(); ++at) {
        if (word_is(statement, at, "LIBRARY")) in_library_ = true;
      }
    }
  }

  /// Ties the name at `at` to its symbol, declaring a variable by its first use where it is none.
  std::optional<std::uint32_t> use_name(const Statement& statement, std::size_t at, bool paren) {
    const std::string_view word = word_at(statement, at);
    const std::size_t dot = word.find('.');
    if (dot != std::string_view::npos && dot > 0) {
      // "a.b" is a field of a where a has a TYPE, else one name.
      if (const auto head = find_variable(word.substr(0, dot), false)) {
        // For "p.x", where p has a TYPE, p gets an occurrence of one letter and the fields are
        // read from byte 2. Where p is unknown or has no such TYPE, the whole "p.x" is looked up
        // as one name.
        if (const auto record = record_type_of(*head)) {
          Place place = place_of(statement, at);
          add_occurrence(
              Place{place.file, place.begin, place.begin + static_cast<std::uint32_t>(dot)}, *head,
              false);
          return use_fields(statement, at, *record, dot + 1);
        }
      }
    }
    std::optional<std::uint32_t> symbol;
    if (is_def_fn_name(word)) {
      symbol = find_global('P', word);
    } else {
      // Variables come before procedures. With a "(" only arrays are asked for, so "area(2)" can
      // still be a call although a plain variable "area" exists.
      symbol = find_variable(word, paren);
      if (!symbol) symbol = find_global('P', word);
    }
    if (symbol) {
      const Place place = place_of(statement, at);
      add_occurrence(place, *symbol, takes_declaration(*symbol, place, true));
      return symbol;
    }
    // An unknown DEF FN name stays without a symbol; it can't be a variable.
    if (is_def_fn_name(word)) return std::nullopt;
    const std::uint32_t scope = procedure_;
    declare_variable(statement, at, paren ? SymbolKind::array : SymbolKind::variable, "", scope,
                     false);
    // The lookup above found nothing under these keys, so the call has added a new symbol and it
    // is the last one. It also marked the token and added the declaring occurrence.
    const auto index = static_cast<std::uint32_t>(model_.symbols_.size() - 1);
    model_.symbols_[index].implicit = true;
    return index;
  }

  /// The fields of the word at `at`, from its byte `from`, of the TYPE `record`: "b.c" of a.b.c.
  std::optional<std::uint32_t> use_fields(const Statement& statement, std::size_t at,
                                          std::uint32_t record, std::size_t from) {
    const std::string_view word = word_at(statement, at);
    const Place place = place_of(statement, at);
    std::optional<std::uint32_t> field;
    // For "a.b.c" read from byte 2, b gets the place 2 to 3 and its type becomes the record for c
    // at 4. An unknown field ends the search with no result, though the fields before it keep
    // their occurrences.
    while (from < word.size()) {
      std::size_t end = word.find('.', from);
      if (end == std::string_view::npos) end = word.size();
      const auto found = global_names_.find("F" + std::to_string(record) + ":" +
                                            base_key(word.substr(from, end - from)));
      if (found == global_names_.end()) return std::nullopt;
      field = found->second;
      add_occurrence(Place{place.file, place.begin + static_cast<std::uint32_t>(from),
                           place.begin + static_cast<std::uint32_t>(end)},
                     *field, false);
      const auto next = record_type_of(*field);
      // A field whose type is not one of the program's has no fields of its own, so what follows
      // it in the word is left alone.
      if (!next) return field;
      record = *next;
      from = end + 1;
    }
    return field;
  }

  ProgramModel& model_;
  SourceFiles& files_;
  std::string main_folder_;
  std::vector<Segment> segments_;
  std::vector<std::uint32_t> expanding_;
  std::set<std::uint32_t> expanded_;
  /// Module names a procedure's SHARED came to first: each one's occurrence there.
  std::map<std::uint32_t, std::size_t> shared_first_;
  std::vector<std::vector<bool>> marks_;  ///< tokens the first walk took as declarations
  Names global_names_;                    ///< procedures, TYPEs and fields
  Names module_names_;
  // By symbol index, for procedures and DEF FNs alike. The first walk fills the tables and the
  // second looks into them, adding the variables it declares by use.
  std::unordered_map<std::uint32_t, Names> procedure_names_;
  std::uint32_t procedure_ = module_scope;
  std::uint32_t def_fn_ = module_scope;            ///< a DEF FN whose body is being read
  std::uint32_t def_fn_statement_ = module_scope;  ///< a one-line DEF FN being read
  std::uint32_t type_ = module_scope;
  bool in_library_ = false;
  // By first letter, A to Z. It changes as a walk goes on and holds the defaults at the statement
  // being read.
  std::array<std::string, 26> default_suffix_;
};

// With nothing changed the symbols and their indexes stay as they are; otherwise everything is
// read anew, and pointers and indexes from the last build no longer hold.
void ProgramModel::build(const std::string& main_path, SourceFiles& files) {
  if (unchanged(main_path, files)) return;
  main_path_ = main_path;
  ModelBuilder(*this, files).build(main_path, false);
}

bool ProgramModel::unchanged(const std::string& main_path, SourceFiles& files) const {
  if (files_.empty() || main_path != main_path_) return false;
  for (const ProgramFile& file : files_) {
    if (files.read(file.path) != file.text) return false;
  }
  const std::string main_folder = folder_of(main_path);
  // Equal texts are not enough. If "lib.bi" was found in the main folder and one now stands beside
  // the including file, no known text has changed but the include names another file. A search
  // that failed before gives "" again and counts as unchanged.
  return std::all_of(
      includes_found_.begin(), includes_found_.end(), [&](const IncludeFound& include) {
        return found_include(include.folder, main_folder, include.name, files).value_or("") ==
               include.found;
      });
}

std::optional<std::uint32_t> ProgramModel::file_index(std::string_view path) const {
  for (std::uint32_t file = 0; file < files_.size(); ++file) {
    if (files_[file].path == path) return file;
  }
  return std::nullopt;
}

const Occurrence* ProgramModel::occurrence_at(std::uint32_t file, std::uint32_t offset) const {
  // Finds the first occurrence that begins after the offset, so the one before it is the only
  // candidate.
  const auto after = std::upper_bound(
      occurrences_.begin(), occurrences_.end(), std::pair{file, offset},
      [](const std::pair<std::uint32_t, std::uint32_t>& at, const Occurrence& occurrence) {
        return at.first != occurrence.place.file ? at.first < occurrence.place.file
                                                 : at.second < occurrence.place.begin;
      });
  if (after == occurrences_.begin()) return nullptr;
  const Occurrence& before = *(after - 1);
  // The end counts as inside, so a cursor right behind a name finds it: for a name from 10 to 15,
  // offset 15 hits and 16 does not. Where another name begins at 15, that one is the candidate.
  if (before.place.file != file || offset > before.place.end) return nullptr;
  return &before;
}

// They come in order of file and place, as the list is sorted.
std::vector<Occurrence> ProgramModel::occurrences_of(std::uint32_t symbol) const {
  std::vector<Occurrence> found;
  for (const Occurrence& occurrence : occurrences_) {
    if (occurrence.symbol == symbol) found.push_back(occurrence);
  }
  return found;
}

bool ProgramModel::includes(std::string_view path) const { return file_index(path).has_value(); }

std::optional<std::string> find_include(std::string_view folder, std::string_view name,
                                        SourceFiles& files) {
  std::string at(folder);
  // A name from the root does not depend on the folder of the including file.
  if (name.starts_with('/') || name.starts_with('\\')) at = "/";
  // A drive takes the place of the folder: "C:\lib\a.bi" is searched from "C:/" with the parts
  // "lib" and "a.bi".
  if (name.size() >= 2 && name[1] == ':') {
    at = std::string(name.substr(0, 2)) + "/";
    name.remove_prefix(2);
  }
  std::vector<std::string_view> parts;
  // Both kinds of slash divide the name and empty parts are dropped, so "lib//a.bi" and "lib\a.bi"
  // give the same two parts.
  for (std::size_t begin = 0; begin <= name.size();) {
    std::size_t end = name.find_first_of("/\\", begin);
    if (end == std::string_view::npos) end = name.size();
    if (end > begin) parts.push_back(name.substr(begin, end - begin));
    begin = end + 1;
  }
  for (std::size_t part = 0; part < parts.size(); ++part) {
    const bool last = part + 1 == parts.size();
    const std::string written = joined_path(at, parts[part]);
    // The file's name is first tried as written, so an exact match wins over one that differs in
    // case. "." and ".." are joined without a look into the folder.
    if (parts[part] == "." || parts[part] == ".." || (last && files.read(written) != nullptr)) {
      at = written;
      continue;
    }
    std::vector<std::string> entries = files.list(at);
    // Where entries differ only in case, the order of the listing must not decide. Sorted, the
    // same one is taken each time.
    std::sort(entries.begin(), entries.end());
    const auto match = std::find_if(entries.begin(), entries.end(), [&](const std::string& entry) {
      return ascii::equal_ignoring_case(entry, parts[part]);
    });
    // Without a match the path goes on as written, and the read at the end decides whether there
    // is such a file.
    at = match == entries.end() ? written : joined_path(at, *match);
  }
  if (parts.empty() || files.read(at) == nullptr) return std::nullopt;
  return at;
}

std::string main_file_for(const std::string& path, const std::string& top, SourceFiles& files) {
  std::string folder = folder_of(path);
  while (true) {
    std::vector<std::string> entries = files.list(folder);
    std::vector<std::string> candidates;
    for (const std::string& entry : entries) {
      if (!ascii::ends_with_ignoring_case(entry, ".bas")) continue;
      const std::string candidate = joined_path(folder, entry);
      // The file itself is left out, as it would trivially include itself.
      if (candidate != path) candidates.push_back(candidate);
    }
    // Where several programs include the file, the first by name is taken, whatever order the
    // folder was listed in.
    std::sort(candidates.begin(), candidates.end());
    for (const std::string& candidate : candidates) {
      ProgramModel model;
      // Only the includes are followed, since the question is which files belong to the candidate.
      // Each one gets a model of its own, and reading its symbols would be wasted work.
      ModelBuilder(model, files).build(candidate, true);
      if (model.includes(path)) return candidate;
    }
    // For "/proj/src/util.bas" with the top "/proj", the folders searched are "/proj/src" and
    // "/proj". Without a top only the file's own folder is searched, and a folder that is its own
    // parent ends the climb. Where no program includes the file, it is its own main file.
    if (top.empty() || folder == top || !folder.starts_with(top) || folder == folder_of(folder)) {
      return path;
    }
    folder = folder_of(folder);
  }
}

}  // namespace velt::program
