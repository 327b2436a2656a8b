#pragma once
// A host that forwards every call to another one and makes chosen calls fail, for tests that
// prove nothing is lost when the host refuses an operation. It also records the order of the
// file operations it forwards.

#include <functional>
#include <string>
#include <vector>

#include "host/forwarding_host.h"
#include "host/host_operations.h"

namespace velt {

/// A file operation of `Host`, by its method's name.
enum class HostOp {
#define VELT_HOST_OP_ENUMERATOR(name, how, parameters, arguments) name,
  VELT_HOST_OPERATIONS(VELT_HOST_OP_ENUMERATOR)
#undef VELT_HOST_OP_ENUMERATOR
};

#define VELT_HOST_OP_ONE(name, how, parameters, arguments) +1
inline constexpr int host_op_count = 0 VELT_HOST_OPERATIONS(VELT_HOST_OP_ONE);
#undef VELT_HOST_OP_ONE

/// The name of an operation, as it appears in `FaultyHost::calls`: the method's name.
const char* host_op_name(HostOp op);

class FaultyHost final : public ForwardingHost {
 public:
  explicit FaultyHost(Host& target) : ForwardingHost(target) {}

  /// The `nth` call (from 1) of `op` fails with `error` and does nothing.
  void fail(HostOp op, int nth, int error);
  /// The `nth` write stores only the first half of its bytes, then reports the disk full (39).
  void store_short(int nth);
  /// Runs `action` just before the `nth` call (from 1) of `op` goes through: what another
  /// process does meanwhile.
  void before(HostOp op, int nth, std::function<void()> action);

  /// Every file operation asked for, in order: "read", "write 1022", "close", ...
  const std::vector<std::string>& calls() const { return calls_; }
  /// The same calls, each as its operation and the how-many-th call of that operation it was:
  /// what `fail` and `before` take, to act at each step of a run in turn.
  struct Step {
    HostOp op;
    int nth;
  };
  const std::vector<Step>& steps() const { return steps_; }

  // The file operations: counted, failed where asked, recorded, then forwarded.
#define VELT_FAULTY_forwarded(name, parameters, arguments)      \
  int name parameters override {                                \
    if (const int error = injected(HostOp::name)) return error; \
    return target_.name arguments;                              \
  }
#define VELT_FAULTY_by_hand(name, parameters, arguments) int name parameters override;
#define VELT_FAULTY_METHOD(name, how, parameters, arguments) \
  VELT_FAULTY_##how(name, parameters, arguments)
  VELT_HOST_OPERATIONS(VELT_FAULTY_METHOD)
#undef VELT_FAULTY_METHOD
#undef VELT_FAULTY_by_hand
#undef VELT_FAULTY_forwarded

  // The other calls go on to the target as they are, but for the system's words for a
  // failure made here, which the system has none for.
  std::string failure_text(int error) override {
    return failure_injected_ ? std::string() : target_.failure_text(error);
  }
  std::string standard_output_failure() override {
    return output_failure_injected_ ? std::string() : target_.standard_output_failure();
  }

 private:
  /// Counts a call of `op`; its injected error, or `ok` when this call goes through.
  int injected(HostOp op, std::string detail = {});

  HostOp failing_op_ = HostOp::open_directory;
  int failing_nth_ = 0;
  int failing_error_ = ok;
  int short_write_nth_ = 0;
  HostOp action_op_ = HostOp::open_directory;
  int action_nth_ = 0;
  std::function<void()> action_;
  int counts_[host_op_count] = {};
  std::vector<std::string> calls_;
  std::vector<Step> steps_;
  bool failure_injected_ = false;  ///< the last file operation failed here
  bool output_failure_injected_ = false;
};

}  // namespace velt
