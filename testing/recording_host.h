#pragma once
// A host that records every call made of it, with the arguments it was given, and answers each
// with a result of its own: what shows that a host which passes calls on passes every one of
// them, as it was made.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/host.h"
#include "host/host_operations.h"

namespace velt {

/// The result every call of this type gets from `RecordingHost`: none of the defaults of `Host`.
template <typename Result>
Result recorded_result() {
  if constexpr (std::is_same_v<Result, std::string>) {
    return "recorded";
  } else if constexpr (std::is_same_v<Result, bool>) {
    return true;
  } else if constexpr (std::is_same_v<Result, std::uint64_t>) {
    return 4242;
  }
}

// How an argument is told in a record, and the value the check hands over for it: never the
// value a default-made argument has, so that an argument dropped or replaced shows.
std::string describe(bool value);
std::string describe(int value);
std::string describe(unsigned value);
std::string describe(std::size_t value);
std::string describe(std::string_view value);
std::string describe(const std::string& value);
std::string describe(Links value);
std::string describe(EntryKind value);
std::string describe(const FileIdentity& value);
std::string describe(const HostName& value);
std::string describe(const std::vector<DirectoryEntry>& value);
std::string describe(std::span<char> value);
std::string describe(std::span<const char> value);
std::string describe(std::span<const FileAt> value);

template <typename... Values>
std::string describe_all(const Values&... values) {
  std::string text;
  ((text += (text.empty() ? "" : ", ") + describe(values)), ...);
  return text;
}

void mark(bool& value);
void mark(int& value);
void mark(unsigned& value);
void mark(std::size_t& value);
void mark(std::string_view& value);
void mark(std::string& value);
void mark(Links& value);
void mark(EntryKind& value);
void mark(FileIdentity& value);
void mark(HostName& value);
void mark(std::vector<DirectoryEntry>& value);
void mark(std::span<char>& value);
void mark(std::span<const char>& value);
void mark(std::span<const FileAt>& value);

class RecordingHost final : public Host {
 public:
  /// What every file operation returns: no DOS error number, so it cannot be taken for one.
  static constexpr int operation_result = 77;

#define VELT_RECORD_OPERATION(name, how, parameters, arguments) \
  int name parameters override {                                \
    record(#name, describe_all arguments);                      \
    return operation_result;                                    \
  }
  VELT_HOST_OPERATIONS(VELT_RECORD_OPERATION)
#undef VELT_RECORD_OPERATION

#define VELT_RECORD_QUERY(type, name, parameters, arguments) \
  type name parameters override {                            \
    record(#name, describe_all arguments);                   \
    return recorded_result<type>();                          \
  }
  VELT_HOST_QUERIES(VELT_RECORD_QUERY)
#undef VELT_RECORD_QUERY

  /// Each call, as its name and its arguments described: "read(7, 3, 5)".
  std::vector<std::string> calls;

 private:
  void record(const char* name, const std::string& arguments) {
    calls.push_back(std::string(name) + "(" + arguments + ")");
  }
};

/// The calls of `outer` that do not reach `target` once each, with the same arguments, their
/// result given back as `target` gave it: every call of both lists is made once of `outer`,
/// with marked arguments. Empty when `outer` passes every call on.
std::vector<std::string> calls_not_passed_on(Host& outer, RecordingHost& target);

}  // namespace velt
