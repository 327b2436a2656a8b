#pragma once
// A file reached twice in a run (named twice, through a symbolic link and by its own name, in
// two trees that overlap) is one file: its jobs must not take each other for another program,
// and what it comes to is printed once.

#include <cstddef>
#include <unordered_set>

#include "host/host.h"
#include "veltfmt/thread_support.h"

#if VELT_HAS_THREADS
#include <condition_variable>
#endif

namespace velt {

/// Tells files apart by device and file number alone.
struct FileHash {
  std::size_t operator()(const FileIdentity& identity) const {
    return static_cast<std::size_t>(identity.file * 0x9E3779B97F4A7C15u ^ identity.device);
  }
};
struct SameFile {
  bool operator()(const FileIdentity& a, const FileIdentity& b) const { return a.same_file(b); }
};
using FileSet = std::unordered_set<FileIdentity, FileHash, SameFile>;

/// The files whose results a run has taken, in the order of the tasks.
class SeenFiles {
 public:
  /// False when `file` was seen before.
  bool first_time(const FileIdentity& file) { return seen_.insert(file).second; }

 private:
  FileSet seen_;
};

/// The files the jobs have in hand: while one job has a file, another one that reaches it
/// waits, where it would find the file held and take it for another program's.
class FilesInHand {
 public:
  /// Holds a file from `claim` until it ends.
  class Claim {
   public:
    Claim() = default;
    Claim(Claim&& other) noexcept : owner_(other.owner_), file_(other.file_) {
      other.owner_ = nullptr;
    }
    Claim& operator=(Claim&&) = delete;
    ~Claim() {
      if (owner_ != nullptr) owner_->give_back(file_);
    }

   private:
    friend class FilesInHand;
    Claim(FilesInHand& owner, const FileIdentity& file) : owner_(&owner), file_(file) {}
    FilesInHand* owner_ = nullptr;
    FileIdentity file_;
  };

  /// Waits while another job has `file`, then takes it.
  Claim claim(const FileIdentity& file);

 private:
  void give_back(const FileIdentity& file);

#if VELT_HAS_THREADS
  std::mutex mutex_;
  std::condition_variable given_back_;
  FileSet in_hand_;
#endif
};

}  // namespace velt
