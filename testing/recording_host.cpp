/*
 * Checks that a host hands its calls on, by making each listed call with marked arguments and
 * comparing texts. `mark` fills the arguments, `describe` turns them into text, and `check_call`
 * compares the text it expects with what the `RecordingHost` noted down through the same
 * `describe` overloads. A new parameter type in the lists needs both a `mark` and a `describe`,
 * and the marked value must read differently from a default-made one, or a lost argument goes
 * unseen.
 */
#include "testing/recording_host.h"

#include <tuple>
#include <type_traits>

namespace velt {

std::string describe(bool value) { return value ? "true" : "false"; }
std::string describe(int value) { return std::to_string(value); }
std::string describe(unsigned value) { return std::to_string(value); }
std::string describe(std::size_t value) { return std::to_string(value); }
std::string describe(std::string_view value) { return "\"" + std::string(value) + "\""; }
// A string converts to a `string_view` and to a span of const char alike, so without this overload
// the call would be ambiguous.
std::string describe(const std::string& value) { return describe(std::string_view(value)); }
std::string describe(Links value) { return value == Links::followed ? "followed" : "not followed"; }
std::string describe(EntryKind value) { return std::to_string(static_cast<int>(value)); }
// Only `file` enters the record, and it is the member that `mark` sets.
std::string describe(const FileIdentity& value) { return "file " + std::to_string(value.file); }
std::string describe(const HostName& value) { return "path " + describe(value.path); }
std::string describe(const std::vector<DirectoryEntry>& value) {
  return std::to_string(value.size()) + " entries";
}
// A writable span is told by its size, as its bytes are for the call to fill; the read-only one
// below is told by its contents.
std::string describe(std::span<char> value) { return std::to_string(value.size()) + " bytes"; }
std::string describe(std::span<const char> value) {
  return describe(std::string_view(value.data(), value.size()));
}
std::string describe(std::span<const FileAt> value) {
  return std::to_string(value.size()) + " files";
}

namespace {

// Marked spans point at these two arrays, which must outlive `mark`, so they cannot be locals of
// it.
char buffer[3];
const FileAt files[2] = {{5, "a"}, {6, "b"}};

/// Makes the call `method` of `outer` with marked arguments, and says how it went wrong: empty
/// when `target` saw it once, as it was made, and its result came back.
template <typename Result, typename Class, typename... Parameters>
std::string check_call(const char* name, Result (Class::*method)(Parameters...), Host& outer,
                       RecordingHost& target) {
  // Parameters taken by reference need an object to refer to, so the tuple holds plain values,
  // each default-made before it is marked.
  std::tuple<std::remove_cvref_t<Parameters>...> arguments;
  std::apply([](auto&... values) { (mark(values), ...); }, arguments);
  // Described before the call, since the call may write to arguments it takes by reference.
  const std::string expected =
      std::string(name) + "(" +
      std::apply([](const auto&... values) { return describe_all(values...); }, arguments) + ")";
  // Drops what earlier checks recorded, so that the comparison below sees this call alone.
  target.calls.clear();
  bool result_kept = true;
  std::apply(
      [&](auto&... values) {
        // A void call has no result to compare, an `int` is checked against the one
        // `operation_result`, and other types against their `recorded_result`.
        if constexpr (std::is_void_v<Result>) {
          (outer.*method)(values...);
        } else if constexpr (std::is_same_v<Result, int>) {
          result_kept = (outer.*method)(values...) == RecordingHost::operation_result;
        } else {
          result_kept = (outer.*method)(values...) == recorded_result<Result>();
        }
      },
      arguments);
  // Comparing the whole list catches a call that was dropped, made twice, sent to another method
  // or given other arguments.
  if (target.calls != std::vector<std::string>{expected}) {
    std::string seen;
    for (const std::string& call : target.calls) seen += " " + call;
    return expected + " reached the target as:" + (seen.empty() ? " nothing" : seen);
  }
  return result_kept ? std::string() : expected + " lost its result";
}

}  // namespace

void mark(bool& value) { value = true; }
void mark(int& value) { value = 7; }
// Octal, so it shows as 493 in a record.
void mark(unsigned& value) { value = 0755; }
void mark(std::size_t& value) { value = 5; }
void mark(std::string_view& value) { value = "marked"; }
void mark(std::string& value) { value = "marked"; }
void mark(Links& value) { value = Links::not_followed; }
void mark(EntryKind& value) { value = EntryKind::link_to_file; }
void mark(FileIdentity& value) { value.file = 9; }
void mark(HostName& value) { value.path = "marked"; }
void mark(std::vector<DirectoryEntry>& value) { value.assign(2, DirectoryEntry{}); }
void mark(std::span<char>& value) { value = buffer; }
// The length leaves out the literal's closing zero byte.
void mark(std::span<const char>& value) { value = std::span<const char>("abc", 3); }
void mark(std::span<const FileAt>& value) { value = files; }

// `outer` must already be set up to pass its calls to `target`. Afterwards `target.calls` holds
// only what the last check left.
std::vector<std::string> calls_not_passed_on(Host& outer, RecordingHost& target) {
  std::vector<std::string> failures;
  const auto check = [&](std::string failure) {
    if (!failure.empty()) failures.push_back(std::move(failure));
  };
// `#name` gives the same text that `RecordingHost` records for the method, and the call through
// `&Host::name` is virtual, so it runs the override of `outer`.
#define VELT_CHECK_OPERATION(name, how, parameters, arguments) \
  check(check_call(#name, &Host::name, outer, target));
  VELT_HOST_OPERATIONS(VELT_CHECK_OPERATION)
#undef VELT_CHECK_OPERATION
#define VELT_CHECK_QUERY(type, name, parameters, arguments) \
  check(check_call(#name, &Host::name, outer, target));
  VELT_HOST_QUERIES(VELT_CHECK_QUERY)
#undef VELT_CHECK_QUERY
  return failures;
}

}  // namespace velt
