// libFuzzer target: any bytes as a main file that may include itself, a file "a.bi" holding the
// same bytes and a missing one, through the program model. Properties: every occurrence and
// declaration lies inside its file's text and spells its symbol's name (letter case and type
// suffix aside), and every declaration of a symbol is an occurrence of it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ascii/ascii.h"
#include "program/program_model.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

class FuzzFiles final : public velt::program::SourceFiles {
 public:
  explicit FuzzFiles(std::string bytes)
      : text_(std::make_shared<const std::string>(std::move(bytes))) {}
  velt::program::FileText read(const std::string& path) override {
    return path == "/f/main.bas" || path == "/f/a.bi" ? text_ : nullptr;
  }
  std::vector<std::string> list(const std::string& folder) override {
    if (folder == "/f") return {"main.bas", "a.bi"};
    return {};
  }

 private:
  velt::program::FileText text_;
};

std::string_view base_of(std::string_view name) {
  return name.substr(0, name.find_first_of("$%&!#~`"));
}

std::string_view text_at(const velt::program::ProgramModel& model,
                         const velt::program::Place& place) {
  require(place.file < model.files().size(), "a place in no file");
  const std::string& text = *model.files()[place.file].text;
  require(place.begin <= place.end && place.end <= text.size(), "a place outside its text");
  return std::string_view(text).substr(place.begin, place.end - place.begin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzFiles files(std::string(reinterpret_cast<const char*>(data), size));
  velt::program::ProgramModel model;
  model.build("/f/main.bas", files);
  const auto& symbols = model.symbols();
  std::vector<bool> declared(symbols.size(), false);
  for (const velt::program::Occurrence& occurrence : model.occurrences()) {
    require(occurrence.symbol < symbols.size(), "an occurrence of no symbol");
    const velt::program::Symbol& symbol = symbols[occurrence.symbol];
    require(velt::ascii::equal_ignoring_case(base_of(text_at(model, occurrence.place)),
                                             base_of(symbol.name)),
            "an occurrence spells another name");
    if (occurrence.place == symbol.declaration) declared[occurrence.symbol] = true;
  }
  for (std::size_t index = 0; index < symbols.size(); ++index) {
    require(text_at(model, symbols[index].declaration) == symbols[index].name,
            "a declaration spells another name");
    text_at(model, symbols[index].statement);
    require(declared[index], "a declaration that is no occurrence");
  }
  for (const velt::program::IncludeProblem& problem : model.problems()) text_at(model, problem.at);
  return 0;
}
