#pragma once
// The .editorconfig files above a file, found folder by folder up to the top or to one that says
// `root = true`, and what their sections that match the file set.
//
// Each folder's file is read and parsed once per lookup object, which any thread may use: a run
// of veltfmt keeps one. The server's keeps the parsed files too, but reads a file again once
// its size, modification time or inode is no longer what it was.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host.h"
#include "settings/editor_config_file.h"
#include "settings/editor_config_properties.h"

namespace velt {

/// The largest .editorconfig file read; a larger one is told and not used.
inline constexpr std::size_t largest_editor_config = 1024 * 1024;
/// What is told of a larger one.
inline constexpr std::string_view too_large_to_use = "larger than 1 MB; not used";

/// What the lookup asks of the file system: the .editorconfig of one folder.
class EditorConfigFolders {
 public:
  virtual ~EditorConfigFolders() = default;

  struct Found {
    enum class Outcome {
      none,       ///< the folder holds no .editorconfig (or is not there)
      text,       ///< read: `text` and `identity`
      unchanged,  ///< still the file of the identity the caller knew
      refused,    ///< there but not used: `problem` says why, as "larger than 1 MB; not used"
    };
    Outcome outcome = Outcome::none;
    std::string text;
    FileIdentity identity;
    std::string problem;
  };

  /// The .editorconfig of the folder `folder` (a whole path). Where `known` is given and the
  /// file still has those contents as far as its identity tells, nothing is read.
  virtual Found read_in(std::string_view folder, const std::optional<FileIdentity>& known) = 0;
};

/// The .editorconfig files of a host's file system, each reached through its open folder, read
/// only where it is a regular file (opened without waiting: a FIFO or a device is refused) of
/// at most `largest_editor_config` bytes.
class HostEditorConfigFolders final : public EditorConfigFolders {
 public:
  /// `describe` words a host's error number for a message ("permission denied"); by default,
  /// the host's own words or the number.
  explicit HostEditorConfigFolders(FileSystem& files,
                                   std::function<std::string(int)> describe = nullptr);

  Found read_in(std::string_view folder, const std::optional<FileIdentity>& known) override;

 private:
  Found read_open(Handle file, Found found);
  std::string described(int error);

  FileSystem& files_;
  std::function<std::string(int)> describe_;
};

/// The name of a folder's .editorconfig, for messages: `folder` and the name.
std::string editor_config_in(std::string_view folder);

class EditorConfigLookup {
 public:
  enum class Freshness {
    once,             ///< each file read once: a run, in which the files stay as they are
    while_unchanged,  ///< read again once changed: the server's, while files are edited
  };

  explicit EditorConfigLookup(EditorConfigFolders& folders, Freshness freshness = Freshness::once);
  ~EditorConfigLookup();
  EditorConfigLookup(const EditorConfigLookup&) = delete;
  EditorConfigLookup& operator=(const EditorConfigLookup&) = delete;

  /// What applies to the file `path`, a whole path ("/" between folders, or on Windows "\" as
  /// well, after a drive such as "C:"), which need not exist. Its problems are those of each
  /// .editorconfig consulted, one for each file at most.
  EditorConfigProperties look_up(std::string_view path);

  /// How many .editorconfig files were parsed: once each, unless changed.
  std::size_t files_parsed() const;

 private:
  struct Folder;
  /// Each folder from the top down to the one that holds `path`, with where its part of
  /// `path` ends; empty for a path that is not whole.
  struct Chain {
    std::vector<Folder*> folders;
    std::vector<std::size_t> ends;
  };
  Chain chain_for(std::string_view path);
  /// A folder not met before, kept for the lookup's life; under the lookup's lock.
  Folder* new_folder();
  void bring_up_to_date(Folder& folder, std::string_view path);
  void read(Folder& folder, std::string_view path);

  EditorConfigFolders& folders_;
  const Freshness freshness_;
  mutable std::mutex mutex_;
  /// The folders met so far, as a tree of their names: each name is kept once, so that deep
  /// folders cost memory in proportion to their names, not to their whole paths.
  std::vector<std::unique_ptr<Folder>> folders_met_;
  std::unordered_map<std::string, Folder*> tops_;  ///< "/", or "C:/"
  std::size_t parsed_ = 0;
};

}  // namespace velt
