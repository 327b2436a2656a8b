#pragma once
// Whether this build has threads: a MinGW compiler of the win32 thread model has no std::thread
// and no std::mutex, and there veltfmt works on one file at a time.

#include <cstddef>

#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define VELT_HAS_THREADS 0
#else
#define VELT_HAS_THREADS 1
#include <mutex>
#endif

namespace velt {

#if VELT_HAS_THREADS
using SharedMutex = std::mutex;
#else
/// Nothing to exclude where there is one thread.
struct SharedMutex {
  void lock() {}
  void unlock() {}
};
#endif

/// Holds `mutex` for its lifetime.
class Locked {
 public:
  explicit Locked(SharedMutex& mutex) : mutex_(mutex) { mutex_.lock(); }
  ~Locked() { mutex_.unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  SharedMutex& mutex_;
};

}  // namespace velt
