#pragma once
// The names of a program: a main file and the files its '$INCLUDE lines bring in, read as the
// language reads them, expanded where they stand. Every declaration (SUB, FUNCTION, DEF FN,
// DECLARE, TYPE and its fields, DIM/REDIM/STATIC/COMMON/SHARED/CONST, parameters, labels and line
// numbers, and variables by first use) is a symbol with its scope and type, and every use of a
// name is tied to its symbol. Names compare without regard to letter case. No I/O: files come
// through SourceFiles.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/tokens.h"
#include "program/source_files.h"

namespace velt::program {

enum class SymbolKind : std::uint8_t {
  sub,
  function,
  def_fn,
  external,  ///< a SUB or FUNCTION of a DECLARE LIBRARY, or DECLAREd and never defined
  type,
  field,
  variable,
  array,
  constant,
  parameter,
  label,  ///< a label or a line number
};

/// A stretch of one file of the program: bytes [begin, end) of files()[file].
struct Place {
  std::uint32_t file = 0;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  friend bool operator==(const Place&, const Place&) = default;
};

/// No procedure: the module's own level.
inline constexpr std::uint32_t module_scope = UINT32_MAX;

struct Symbol {
  std::string name;  ///< as first declared (or, declared by use, first written)
  SymbolKind kind = SymbolKind::variable;
  /// INTEGER, STRING * 8, a TYPE's name...; for a SUB, empty.
  std::string type;
  /// The procedure (a symbol's index) whose own it is, or module_scope.
  std::uint32_t scope = module_scope;
  /// For a field, its TYPE.
  std::uint32_t parent = module_scope;
  bool shared = false;    ///< a module's name that procedures see: DIM SHARED, COMMON SHARED
  bool implicit = false;  ///< declared by its first use
  Place declaration;      ///< the name where it is declared
  Place statement;        ///< the line that declares it, from its first byte to its line end
};

/// A name where it stands, and the symbol it is.
struct Occurrence {
  Place place;
  std::uint32_t symbol = 0;
  bool declares = false;  ///< the declaration, a DECLARE of it, or a REDIM
};

struct IncludeProblem {
  enum class Kind : std::uint8_t { missing, cycle };
  Kind kind = Kind::missing;
  Place at;          ///< the '$INCLUDE line's name of the file
  std::string name;  ///< as written
};

struct ProgramFile {
  std::string path;
  FileText text;
};

class ProgramModel {
 public:
  /// Reads the program whose main file is `main_path` through `files`; a file already read is
  /// read again only where `files` gives other bytes for it, and the program not at all where
  /// no file's bytes changed and every include names the file it named.
  void build(const std::string& main_path, SourceFiles& files);

  const std::vector<ProgramFile>& files() const { return files_; }
  const std::vector<Symbol>& symbols() const { return symbols_; }
  /// In program order: files in the order first read, each in the order of its bytes.
  const std::vector<Occurrence>& occurrences() const { return occurrences_; }
  const std::vector<IncludeProblem>& problems() const { return problems_; }

  /// The index of the file `path`, if it is one of the program's.
  std::optional<std::uint32_t> file_index(std::string_view path) const;
  /// The occurrence of a name that holds byte `offset` of file `file` (or ends there).
  const Occurrence* occurrence_at(std::uint32_t file, std::uint32_t offset) const;
  /// Every occurrence of `symbol`, in program order.
  std::vector<Occurrence> occurrences_of(std::uint32_t symbol) const;
  /// Whether the program's files include the file `path` (as read, by its path).
  bool includes(std::string_view path) const;

 private:
  std::vector<ProgramFile> files_;
  std::vector<Symbol> symbols_;
  std::vector<Occurrence> occurrences_;
  std::vector<IncludeProblem> problems_;
  /// Each '$INCLUDE as read: the including file's folder, the name written, the file found
  /// ("" for none).
  struct IncludeFound {
    std::string folder;
    std::string name;
    std::string found;
  };
  std::vector<IncludeFound> includes_found_;
  std::string main_path_;
  bool unchanged(const std::string& main_path, SourceFiles& files) const;
  /// What was made of each file's bytes, kept for the next build.
  struct ReadFile {
    FileText text;
    std::vector<Token> tokens;
  };
  std::map<std::string, ReadFile, std::less<>> read_;
  friend class ModelBuilder;
};

/// The main file of the program the file `path` belongs to: among the .bas files of its folder,
/// then of each folder above it up to `top` (a folder, or "" for none above its own), the first
/// in byte order of its path whose program includes it; else `path` itself.
std::string main_file_for(const std::string& path, const std::string& top, SourceFiles& files);

/// The file `name`, written in an '$INCLUDE line of the file in `folder`, as it stands: taken
/// from `folder`, each part matched without regard to letter case where it is not there as
/// written; none where no such file is.
std::optional<std::string> find_include(std::string_view folder, std::string_view name,
                                        SourceFiles& files);

/// The name of a kind, for hovers and tests.
std::string_view kind_name(SymbolKind kind);

}  // namespace velt::program
