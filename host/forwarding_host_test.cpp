/*
 * Checks that a plain forwarding layer gets an empty list from `calls_not_passed_on`, and that a
 * layer answering one call itself gets exactly one entry naming it, which shows that the empty
 * list means something.
 */
#include "host/forwarding_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/recording_host.h"

namespace velt {
namespace {

TEST(ForwardingHost, PassesEveryCallOnWithItsArgumentsAndGivesBackItsResult) {
  RecordingHost target;
  ForwardingHost host(target);
  EXPECT_EQ(calls_not_passed_on(host, target), std::vector<std::string>{});
}

/// Layers that keep a call to themselves: with a default of `Host`, or one of the list.
class KeepsFailureText final : public ForwardingHost {
 public:
  using ForwardingHost::ForwardingHost;
  // `Host` has a default for this call, so leaving it unforwarded would still compile.
  std::string failure_text(int) override { return {}; }
};

class DropsAWrite final : public ForwardingHost {
 public:
  using ForwardingHost::ForwardingHost;
  // Returns `ok` without reaching the target, so the result alone looks like success.
  int write(Handle, std::span<const char>) override { return ok; }
};

TEST(ForwardingHost, ALayerThatKeepsACallToItselfIsToldByName) {
  RecordingHost target;
  KeepsFailureText words(target);
  DropsAWrite writes(target);
  EXPECT_EQ(calls_not_passed_on(words, target),
            std::vector<std::string>{"failure_text(7) reached the target as: nothing"});
  EXPECT_EQ(calls_not_passed_on(writes, target),
            std::vector<std::string>{"write(7, \"abc\") reached the target as: nothing"});
}

}  // namespace
}  // namespace velt
