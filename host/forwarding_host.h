#pragma once
// A host that passes every call on to another: the base of a layer that changes a few calls
// and leaves the rest as they are. Its calls come from the two lists, so that it has every one
// `Host` has, those with a default among them.

#include <type_traits>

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

#define VELT_FORWARD_QUERY(type, name, parameters, arguments) \
  type name parameters override { return target_.name arguments; }
  VELT_HOST_QUERIES(VELT_FORWARD_QUERY)
#undef VELT_FORWARD_QUERY

 protected:
  Host& target_;
};

// A call that `Host` gained and the lists lack leaves the class abstract.
static_assert(!std::is_abstract_v<ForwardingHost>,
              "every virtual call of Host belongs in host/host_operations.h");

}  // namespace velt
