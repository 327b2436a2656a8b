#include "run/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/memory_host.h"

namespace velt {
namespace {

const std::string source = "FOR I = 1 TO 2\r\nPRINT I\r\nNEXT\r\n";
const std::string result = "\r\nFOR I = 1 TO 2\r\n  PRINT I\r\nNEXT";

TEST(Run, ReplacesTheSourceUnderItsOwnName) {
  MemoryHost host;
  host.put_file("demo.bas", source, 0600);
  EXPECT_EQ(run(ShortText(" demo"), host), 0);
  EXPECT_EQ(host.names(), std::vector<std::string>{"demo.bas"});
  EXPECT_EQ(host.contents("demo.bas"), result);
  EXPECT_EQ(host.entry("demo.bas").permissions, 0600u);
  EXPECT_EQ(host.console(), "\r\n ");
  EXPECT_EQ(host.open_handles(), 0u);
}

TEST(Run, WorkFileThatCannotBeCreatedLeavesEverythingAsItWas) {
  MemoryHost host;
  host.put_file("DEMO.BAS", source);
  host.put_directory("DEMO.LST");
  EXPECT_EQ(run(ShortText(" DEMO"), host), 0);
  EXPECT_EQ(host.contents("DEMO.BAS"), source);
  EXPECT_TRUE(host.entry("DEMO.LST").is_directory);
  EXPECT_EQ(host.console(), "\r\n ");
  EXPECT_EQ(host.open_handles(), 0u);
}

TEST(Run, ReadOnlySourceStopsWith5AndKeepsTheResultInTheWorkFile) {
  MemoryHost host;
  host.put_file("DEMO.BAS", source, 0444);
  EXPECT_EQ(run(ShortText(" DEMO"), host), 1);
  EXPECT_EQ(host.contents("DEMO.BAS"), source);
  EXPECT_EQ(host.contents("DEMO.LST"), result);
  EXPECT_EQ(host.console(), "\r\n \r\nRun stopped: Error #000005\r\n\r\n");
}

TEST(Run, OverLongLineStopsWith303AndTheWorkFileKeepsTheLinesBefore) {
  MemoryHost host;
  host.put_file("DEMO.BAS", "FOR I = 1 TO 2\r\n" + std::string(254, 'x') + "\r\nNEXT\r\n");
  EXPECT_EQ(run(ShortText(" DEMO"), host), 1);
  EXPECT_EQ(host.contents("DEMO.LST"), "\r\nFOR I = 1 TO 2");
  EXPECT_EQ(host.console(), "\r\nRun stopped: Error #000303\r\n\r\n");
  EXPECT_EQ(host.open_handles(), 0u);
}

TEST(Run, EmptySourceGivesTheReadMessageAndAnEmptyResult) {
  MemoryHost host;
  host.put_file("DEMO.BAS", "");
  EXPECT_EQ(run(ShortText(" DEMO"), host), 0);
  EXPECT_EQ(host.contents("DEMO.BAS"), "");
  EXPECT_EQ(host.console(), "\r\nSorry, read error has been detected\r\n ");
}

}  // namespace
}  // namespace velt
