// generate_programs COUNT FOLDER: writes the first COUNT generated programs of the property
// tests into FOLDER, each written for the option set its seed gives (GEN0001.BAS, ...), and as
// many token soups (SOUP0001.BAS, ...), so that builds can be compared on them.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "testing/program_generator.h"

namespace {

std::string numbered(const char* stem, unsigned seed) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%04u.BAS", stem, seed);
  return name;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  file.close();
  if (file) return true;
  std::cerr << "generate_programs: cannot write " << path << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: generate_programs COUNT FOLDER\n";
    return 2;
  }
  char* end = nullptr;
  const unsigned long count = std::strtoul(argv[1], &end, 10);
  if (*argv[1] == '\0' || *end != '\0' || count > 100000) {
    std::cerr << "generate_programs: COUNT must be a number up to 100000, not " << argv[1] << "\n";
    return 2;
  }
  const std::string folder = argv[2];
  const std::vector<velt::FormatOptions> option_sets = velt::every_option_set();
  for (unsigned seed = 1; seed <= count; ++seed) {
    const velt::FormatOptions& options = option_sets[seed % option_sets.size()];
    if (!write_file(folder + "/" + numbered("GEN", seed),
                    velt::generated_program(seed, options).input) ||
        !write_file(folder + "/" + numbered("SOUP", seed), velt::token_soup(seed))) {
      return 1;
    }
  }
  return 0;
}
