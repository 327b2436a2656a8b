/*
 * Runs `map_dos_name` against a fixed directory tree held in memory, checking in one test the path
 * and the found flag, in the other the groups of case twins.
 */
#include "textfile/dos_names.h"

#include <gtest/gtest.h>

#include <map>

namespace velt {
namespace {

// Keys must be spelled as the mapping builds host paths: matched entries joined by `/`, none at
// the end.
const std::map<std::string, std::vector<std::string>> directories = {
    {"", {"demo.bas", "DEMO.LST", "demo.lst", "Two.bas", "two.bas", "c:", "DEMO X.BAS"}},
    {"c:", {"Src"}},
    {"c:/Src", {"d.bas", "D.BAS.bak"}},
};

// An unknown directory lists as empty, so `\SRC\D.BAS`, looked up in `/` and then `/SRC`, keeps
// its parts as given.
std::vector<std::string> list(const std::string& directory) {
  const auto found = directories.find(directory);
  return found == directories.end() ? std::vector<std::string>{} : found->second;
}

// One unmatched part clears `found`, yet earlier parts keep the host's case: `C:\SRC\D.LST` gives
// `c:/Src/D.LST`.
TEST(DosNames, MapsOntoEntriesWithoutRegardToLetterCase) {
  const struct {
    const char* dos_name;
    const char* path;
    bool found;
  } cases[] = {
      {"DEMO.BAS", "demo.bas", true},
      {"DEMO .BAS", "demo.bas", true},   // blanks before the dot are dropped
      {"DEMO.BAS  ", "demo.bas", true},  // and at the end
      {"DEMO.LST", "DEMO.LST", true},    // the exact entry wins
      {"Demo.Lst", "Demo.Lst", false},   // two entries differ only in case: neither
      {"TWO.BAS", "TWO.BAS", false},
      {"two.bas", "two.bas", true},
      {"NONE.BAS", "NONE.BAS", false},
      {"DEMO X.BAS", "DEMO X.BAS", true},  // a blank inside stays
      {"C:\\SRC\\D.BAS", "c:/Src/d.bas", true},
      {"C:\\SRC\\D.LST", "c:/Src/D.LST", false},
      {"\\SRC\\D.BAS", "/SRC/D.BAS", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos_name);
    const HostName name = map_dos_name(c.dos_name, list);
    EXPECT_EQ(name.path, c.path);
    EXPECT_EQ(name.found, c.found);
  }
}

// Each part with several matches adds one group; capitals sort first, so only an exact `demo.lst`
// moves ahead of `DEMO.LST`. A single match adds none.
TEST(DosNames, NamesTheCaseTwinsTheExactOneFirst) {
  const struct {
    const char* dos_name;
    std::vector<std::vector<std::string>> twins;
  } cases[] = {
      {"DEMO.LST", {{"DEMO.LST", "demo.lst"}}},
      {"demo.lst", {{"demo.lst", "DEMO.LST"}}},
      {"Demo.Lst", {{"DEMO.LST", "demo.lst"}}},  // none is exact: none is taken
      {"TWO.BAS", {{"Two.bas", "two.bas"}}},
      {"DEMO.BAS", {}},
      {"NONE.BAS", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos_name);
    EXPECT_EQ(map_dos_name(c.dos_name, list).case_twins, c.twins);
  }
}

}  // namespace
}  // namespace velt
