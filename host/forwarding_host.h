#pragma once
// A host that passes every call on to another: the base of a layer that changes a few calls
// and leaves the rest as they are. Its file operations come from the one list, so that it has
// every one `Host` has.

#include "host/host.h"
#include "host/host_operations.h"

namespace velt {

class ForwardingHost : public Host {
 public:
  explicit ForwardingHost(Host& target) : target_(target) {}

#define VELT_FORWARD_METHOD(name, how, parameters, arguments) \
  int name parameters override { return target_.name arguments; }
  VELT_HOST_OPERATIONS(VELT_FORWARD_METHOD)
#undef VELT_FORWARD_METHOD

  std::string failure_text(int error) override { return target_.failure_text(error); }
  bool find_dos_name(std::string_view dos_name, HostName& name) override {
    return target_.find_dos_name(dos_name, name);
  }
  std::string standard_output_failure() override { return target_.standard_output_failure(); }
  void write_console(std::string_view bytes) override { target_.write_console(bytes); }
  void write_diagnostic(std::string_view text) override { target_.write_diagnostic(text); }
  bool console_is_terminal() override { return target_.console_is_terminal(); }
  bool diagnostics_are_terminal() override { return target_.diagnostics_are_terminal(); }
  std::uint64_t milliseconds() override { return target_.milliseconds(); }

 protected:
  Host& target_;
};

}  // namespace velt
