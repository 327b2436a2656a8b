#include "veltfmt/files_once.h"

namespace velt {

#if VELT_HAS_THREADS

FilesInHand::Claim FilesInHand::claim(const FileIdentity& file) {
  std::unique_lock lock(mutex_);
  given_back_.wait(lock, [&] { return in_hand_.count(file) == 0; });
  in_hand_.insert(file);
  return Claim(*this, file);
}

void FilesInHand::give_back(const FileIdentity& file) {
  {
    const std::lock_guard lock(mutex_);
    in_hand_.erase(file);
  }
  given_back_.notify_all();
}

#else

// One file at a time: no other job can have it.
FilesInHand::Claim FilesInHand::claim(const FileIdentity& file) { return Claim(*this, file); }
void FilesInHand::give_back(const FileIdentity&) {}

#endif

}  // namespace velt
