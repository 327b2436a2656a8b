#pragma once
// A program's files in memory, by path, for the model's tests and benchmark: what it reads
// and the folders it lists, with a count of the reads.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "program/source_files.h"

namespace velt::program {

class MemorySourceFiles final : public SourceFiles {
 public:
  void put(const std::string& path, std::string text) {
    files_[path] = std::make_shared<const std::string>(std::move(text));
  }
  FileText read(const std::string& path) override {
    ++reads;
    const auto found = files_.find(path);
    return found == files_.end() ? nullptr : found->second;
  }
  std::vector<std::string> list(const std::string& folder) override {
    std::vector<std::string> names;
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    for (const auto& [path, text] : files_) {
      if (!path.starts_with(prefix)) continue;
      const std::string name =
          path.substr(prefix.size(), path.find('/', prefix.size()) - prefix.size());
      if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
  }
  int reads = 0;

 private:
  std::map<std::string, FileText> files_;
};

}  // namespace velt::program
