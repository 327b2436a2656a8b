#pragma once
// The files the program model reads, for the server: an open document's text as the editor holds
// it, else the file on disk, read through the host and kept until its size, modification time or
// file number change, or the client says it changed.

#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "program/source_files.h"

namespace velt::lsp {

class ProgramSources final : public program::SourceFiles {
 public:
  explicit ProgramSources(FileSystem& files) : files_(files) {}

  program::FileText read(const std::string& path) override;
  std::vector<std::string> list(const std::string& folder) override;

  /// The .bas files in `folder` and the folders below it, in byte order of their paths: links
  /// are not followed, hidden folders are left out, and the walk stops at a bound of folders.
  std::vector<std::string> main_files_under(const std::string& folder);

  /// The document `path` is open in the editor with `text`, which stands for the file's.
  void open(const std::string& path, std::string text);
  void close(const std::string& path) { open_.erase(path); }
  /// What was read of `path` from disk is read again when next asked for.
  void forget(const std::string& path) { read_.erase(path); }

 private:
  struct ReadFile {
    FileIdentity identity;
    program::FileText text;
  };
  program::FileText read_from_disk(const std::string& path);

  FileSystem& files_;
  std::map<std::string, program::FileText> open_;
  std::map<std::string, ReadFile> read_;
};

}  // namespace velt::lsp
