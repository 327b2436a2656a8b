/*
 * Runs EditorConfigLookup over files handed in through add, with no host behind them, and compares
 * the summary lines. The tests cover merging between folders, the size limit, and noticing a file
 * that was replaced.
 */
#include "settings/given_editor_config_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/editor_config_summary.h"

namespace velt {
namespace {

TEST(GivenEditorConfigFolders, TheFilesGivenAreLookedUpAsAFolderTreeHoldsThem) {
  GivenEditorConfigFolders folders;
  // The size given here is 0 and not the text's length: add does not measure the text, and the
  // number serves only for the limit and the identity.
  folders.add("/proj", 0, "[*.bas]\nindent_size = 4\n\n[*]\nveltfmt_labels = left\n");
  folders.add("/proj/sub", 0, "[*.BAS]\nindent_size = 3\nnot a line\n");
  EditorConfigLookup lookup(folders);
  EXPECT_EQ(summary(lookup.look_up("/proj/a.bas")),
            (std::vector<std::string>{"indent_size=4 @/proj/.editorconfig:2",
                                      "veltfmt_labels=left @/proj/.editorconfig:5"}));
  // `[*.bas]` in /proj does not match B.BAS, as case counts, so indent_size comes from sub alone.
  EXPECT_EQ(
      summary(lookup.look_up("/proj/sub/B.BAS")),
      (std::vector<std::string>{
          "indent_size=3 @/proj/sub/.editorconfig:2", "veltfmt_labels=left @/proj/.editorconfig:5",
          "/proj/sub/.editorconfig:3: not a section, a property or a comment; left out"}));
  EXPECT_EQ(summary(lookup.look_up("/elsewhere/a.bas")), std::vector<std::string>{});
  EXPECT_EQ(lookup.files_parsed(), 2u);
}

TEST(GivenEditorConfigFolders, AFileOver1MBIsToldAndNotUsedTheOthersAre) {
  GivenEditorConfigFolders folders;
  folders.add("/proj", 0, "[*]\nindent_size = 4\n");
  folders.add("/proj/big", largest_editor_config + 1, "");
  // Exactly at the limit, so it is parsed: blank lines set nothing and bring no problem.
  folders.add("/proj/edge", largest_editor_config, std::string(largest_editor_config, '\n'));
  EditorConfigLookup lookup(folders);
  EXPECT_EQ(summary(lookup.look_up("/proj/big/a.bas")),
            (std::vector<std::string>{"indent_size=4 @/proj/.editorconfig:2",
                                      "/proj/big/.editorconfig:0: larger than 1 MB; not used"}));
  EXPECT_EQ(summary(lookup.look_up("/proj/edge/a.bas")),
            (std::vector<std::string>{"indent_size=4 @/proj/.editorconfig:2"}));
}

TEST(GivenEditorConfigFolders, AFileGivenAgainIsReadAgainByALookupThatWatches) {
  GivenEditorConfigFolders folders;
  folders.add("/proj", 0, "[*]\nindent_size = 4\n");
  EditorConfigLookup lookup(folders, EditorConfigLookup::Freshness::while_unchanged);
  EXPECT_EQ(summary(lookup.look_up("/proj/a.bas")),
            (std::vector<std::string>{"indent_size=4 @/proj/.editorconfig:2"}));
  EXPECT_EQ(summary(lookup.look_up("/proj/a.bas")),
            (std::vector<std::string>{"indent_size=4 @/proj/.editorconfig:2"}));
  EXPECT_EQ(lookup.files_parsed(), 1u);
  // Both calls give size 0, so only the new number tells the lookup to parse again.
  folders.add("/proj", 0, "[*]\n\nindent_size = 8\n");
  EXPECT_EQ(summary(lookup.look_up("/proj/a.bas")),
            (std::vector<std::string>{"indent_size=8 @/proj/.editorconfig:3"}));
  EXPECT_EQ(lookup.files_parsed(), 2u);
}

}  // namespace
}  // namespace velt
