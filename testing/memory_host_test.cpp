/*
 * Pins down how the memory host identifies files, hands out standard input, exchanges files,
 * treats symbolic links, gives attributes, and what a crash leaves. The file tests set up the
 * world with the host's put and set calls, open the directory d, and act through its handle.
 * Results are then read back from the host's own records. Where the calls change files, every
 * table case gets a fresh host.
 */
#include "testing/memory_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace velt {
namespace {

/// Every name the host holds, with its bytes.
std::map<std::string, std::string> files_of(const MemoryHost& host) {
  std::map<std::string, std::string> files;
  for (const std::string& name : host.names()) files[name] = host.contents(name);
  return files;
}

Handle opened(MemoryHost& host, std::string_view path) {
  Handle directory = no_handle;
  // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and so compiles
  // only in a function returning void.
  EXPECT_EQ(host.open_directory(path, directory), ok);
  return directory;
}

void write_all(MemoryHost& host, Handle file, std::string_view bytes) {
  // A failing ASSERT leaves only this helper, not the test that called it; the failure is recorded
  // and the caller runs on.
  ASSERT_EQ(host.write(file, std::span<const char>(bytes.data(), bytes.size())), ok);
}

/// Creates `name` in `directory` holding `bytes`, synced or not, and closes it.
void write_at(MemoryHost& host, Handle directory, std::string_view name, std::string_view bytes,
              bool synced) {
  Handle file = no_handle;
  ASSERT_EQ(host.create_at(directory, name, file), ok);
  write_all(host, file, bytes);
  // Closing does not make bytes durable, so this choice decides what the crash cases find
  // afterwards.
  if (synced) {
    ASSERT_EQ(host.sync(file), ok);
  }
  ASSERT_EQ(host.close(file), ok);
}

TEST(MemoryHost, IdentitiesTellRegularFilesFromTheRest) {
  MemoryHost host;
  host.put_file("d/a.bas", "PRINT\n");
  host.put_directory("d/folder");
  host.put_link("d/link", "d/a.bas");
  Handle directory = no_handle;
  ASSERT_EQ(host.open_directory("d", directory), ok);
  for (const auto& [name, links, regular] :
       std::vector<std::tuple<const char*, Links, bool>>{{"a.bas", Links::followed, true},
                                                         {"link", Links::followed, true},
                                                         {"link", Links::not_followed, false},
                                                         {"folder", Links::followed, false}}) {
    FileIdentity identity;
    ASSERT_EQ(host.identify_at(directory, name, links, identity), ok) << name;
    EXPECT_EQ(identity.regular, regular) << name;
  }
  EXPECT_EQ(host.close_directory(directory), ok);
}

TEST(MemoryHost, StandardInputComesInPiecesUpToItsEnd) {
  MemoryHost host;
  host.set_standard_input("abcdefg");
  host.limit_standard_input_pieces_to(3);
  std::vector<std::string> pieces;
  char buffer[8];
  std::size_t got = 0;
  // The body runs before the check so that the empty last piece is recorded too: seven bytes in
  // pieces of at most three come as 3, 3, 1 and then 0, and a count of 0 with ok marks the end.
  do {
    ASSERT_EQ(host.read_standard_input_some(buffer, got), ok);
    pieces.emplace_back(buffer, got);
  } while (got != 0);
  EXPECT_EQ(pieces, (std::vector<std::string>{"abc", "def", "g", ""}));
}

TEST(MemoryHost, ExchangeSwapsTheTwoFilesOrRefusesWithNothingChanged) {
  struct Case {
    bool refused;
    int result;
    const char* first_after;
    const char* second_after;
    std::vector<std::string> steps;
  };
  for (const Case& c : {Case{false, ok, "new", "old", {"exchange_at d/a d/b"}},
                        Case{true, not_supported, "old", "new", {}}}) {
    MemoryHost host;
    host.put_file("d/a", "old");
    host.put_file("d/b", "new");
    // Noted before the exchange, since swapping only the bytes would satisfy the check of
    // contents. The number must turn up under d/b after a swap and still under d/a after a
    // refusal.
    const std::uint64_t first_file = host.entry("d/a").file;
    host.refuse_exchange(c.refused);
    EXPECT_EQ(host.exchange_at(opened(host, "d"), "a", "b"), c.result);
    // The name d is not expected by itself, as the directory exists only through the two files in
    // it.
    EXPECT_EQ(files_of(host), (std::map<std::string, std::string>{{"d/a", c.first_after},
                                                                  {"d/b", c.second_after}}));
    EXPECT_EQ(host.entry(c.refused ? "d/a" : "d/b").file, first_file);  // the file, not a copy
    EXPECT_EQ(host.durability_steps(), c.steps);
  }
}

TEST(MemoryHost, SymbolicLinksAreRefusedWhereNotFollowedAndToldApartWhereListed) {
  MemoryHost host;
  host.put_file("d/real.bas", "PRINT\r\n");
  host.put_directory("d/sub");
  host.put_link("d/to_file", "d/real.bas");
  host.put_link("d/to_sub", "d/sub");
  host.put_link("d/nowhere", "d/gone");
  host.put_file("d/.hidden.bas", "");
  host.put_file("d/.cache/e.bas", "");  // a directory known by a name in it
  const Handle d = opened(host, "d");
  // Shared by the cases, whose lambdas capture it by reference; they run in the loop below, not
  // while the table is built.
  Handle handle = no_handle;
  const struct {
    const char* call;
    std::function<int()> run;
    int result;
  } cases[] = {
      {"open_subdirectory of a link", [&] { return host.open_subdirectory(d, "to_sub", handle); },
       path_not_found},
      {"open_subdirectory of a directory", [&] { return host.open_subdirectory(d, "sub", handle); },
       ok},
      {"open_read_at of a link, not followed",
       [&] { return host.open_read_at(d, "to_file", Links::not_followed, handle); },
       path_not_found},
      {"open_read_at of a link, followed",
       [&] { return host.open_read_at(d, "to_file", Links::followed, handle); }, ok},
      {"open_read_at of a file, not followed",
       [&] { return host.open_read_at(d, "real.bas", Links::not_followed, handle); }, ok},
      {"open_read_at of a link that leads nowhere",
       [&] { return host.open_read_at(d, "nowhere", Links::followed, handle); }, file_not_found},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.result) << c.call;

  FileIdentity target, through_link, link_itself;
  ASSERT_EQ(host.identify_at(d, "real.bas", Links::not_followed, target), ok);
  ASSERT_EQ(host.identify_at(d, "to_file", Links::followed, through_link), ok);
  ASSERT_EQ(host.identify_at(d, "to_file", Links::not_followed, link_itself), ok);
  EXPECT_TRUE(through_link.same_contents(target));
  EXPECT_FALSE(link_itself.same_file(target));

  using Kinds = std::vector<std::tuple<std::string, EntryKind, bool>>;
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(host.list_entries(d, entries), ok);
  Kinds listed;
  for (const DirectoryEntry& entry : entries)
    listed.emplace_back(entry.name, entry.kind, entry.hidden);
  // The order is part of the check: names sort by byte, so those with a leading dot come first.
  // The folder known only from .cache/e.bas is listed without what lies in it, and a link whose
  // target is missing is of kind other.
  EXPECT_EQ(listed, (Kinds{{".cache", EntryKind::directory, true},
                           {".hidden.bas", EntryKind::file, true},
                           {"nowhere", EntryKind::other, false},
                           {"real.bas", EntryKind::file, false},
                           {"sub", EntryKind::directory, false},
                           {"to_file", EntryKind::link_to_file, false},
                           {"to_sub", EntryKind::link_to_directory, false}}));
}

// In each case a.bas is the source and a new file made by the user receives its attributes. The
// last two users may not give the owner or group asked for, and then permissions and attributes
// must stay as they were too.
TEST(MemoryHost, GiveAttributesGivesOwnerAndGroupFirstOrRefusesWithNothingChanged) {
  const std::map<std::string, std::string> source_attributes = {
      {"system.posix_acl_access", "u::rwx,g::r-x,o::r--"}, {"user.origin", "editor"}};
  const std::map<std::string, std::string> inherited = {{"system.posix_acl_access", "inherited"}};
  const struct {
    const char* what;
    int user;
    std::set<int> groups;
    int owner, group;  // the source's
    int result;
    int owner_after, group_after;
    // On success 0774 comes from the source's 06754: setuid and setgid go, leaving 0754, and the
    // 0020 passed to give_attributes adds group write. A refusal leaves the 0600 the file was made
    // with.
    unsigned permissions_after;
    bool temporary;  // the new file made by create_temporary_at, else by create_at
  } cases[] = {
      {"user 0 gives the file away", 0, {}, 7, 8, ok, 7, 8, 0774, true},
      {"the owner keeps its own group", 5, {}, 5, 5, ok, 5, 5, 0774, false},
      {"the owner gives a group it is in", 5, {9}, 5, 9, ok, 5, 9, 0774, true},
      {"another's file cannot be given away", 5, {9}, 7, 5, access_denied, 5, 5, 0600, false},
      {"nor a group the user is not in", 5, {9}, 5, 8, access_denied, 5, 5, 0600, true},
  };
  for (const auto& c : cases) {
    MemoryHost host;
    host.put_file("d/a.bas", "PRINT\r\n", 06754);  // setuid and setgid
    host.set_owner("d/a.bas", c.owner, c.group);
    for (const auto& [key, value] : source_attributes) host.set_attribute("d/a.bas", key, value);
    host.set_user(c.user);
    host.set_groups(c.groups);
    const Handle d = opened(host, "d");
    Handle source = no_handle, copy = no_handle;
    // create_at uses this name as it stands, while create_temporary_at replaces it with the name
    // it made, so the entry can be looked up only after the call.
    std::string name = "b.bas";
    ASSERT_EQ(host.open_read_at(d, "a.bas", Links::not_followed, source), ok);
    ASSERT_EQ(c.temporary ? host.create_temporary_at(d, "a.bas", name, copy)
                          : host.create_at(d, name, copy),
              ok);
    // A reference, not a copy, so the checks after give_attributes see the changed entry.
    const MemoryHost::Entry& made = host.entry("d/" + name);
    EXPECT_EQ(made.permissions, 0600u) << c.what;
    EXPECT_EQ(made.owner, c.user) << c.what;
    // An attribute is already there before the call: success must replace it with the source's,
    // and a refusal must keep it.
    host.set_attribute("d/" + name, "system.posix_acl_access", "inherited");

    EXPECT_EQ(host.give_attributes(source, copy, 0020), c.result) << c.what;
    EXPECT_EQ(made.owner, c.owner_after) << c.what;
    EXPECT_EQ(made.group, c.group_after) << c.what;
    EXPECT_EQ(made.permissions, c.permissions_after) << c.what;
    EXPECT_EQ(made.attributes, c.result == ok ? source_attributes : inherited) << c.what;
  }
}

// Each case starts from a durable d/a.bas holding "old", takes its steps, then crashes. Bytes and
// names become durable separately, by syncing the file and by syncing its directory, so a new file
// survives whole only after both.
TEST(MemoryHost, ACrashLeavesTheBytesLastSyncedUnderTheNamesLastMadeDurable) {
  using Files = std::map<std::string, std::string>;
  const Files before = {{"d/a.bas", "old"}};
  const struct {
    const char* what;
    std::function<void(MemoryHost&, Handle)> steps;
    Files after;
  } cases[] = {
      {"a file written and closed, never synced",
       [](MemoryHost& host, Handle d) { write_at(host, d, "b.bas", "new", false); }, before},
      {"a file synced whose name is not",
       [](MemoryHost& host, Handle d) { write_at(host, d, "b.bas", "new", true); }, before},
      {"a file made over another, not made durable",
       [](MemoryHost& host, Handle d) { write_at(host, d, "a.bas", "new", true); }, before},
      {"a name made durable, its bytes not",
       [](MemoryHost& host, Handle d) {
         // The directory sync keeps the name, but the bytes were never synced, so b.bas comes back
         // empty.
         write_at(host, d, "b.bas", "new", false);
         host.sync_directory_at(d);
       },
       {{"d/a.bas", "old"}, {"d/b.bas", ""}}},
      {"bytes synced by name, then the name",
       [](MemoryHost& host, Handle d) {
         write_at(host, d, "b.bas", "new", false);
         const FileAt files[] = {{d, "b.bas"}};
         host.sync_files_at(files);
         host.sync_directory_at(d);
       },
       {{"d/a.bas", "old"}, {"d/b.bas", "new"}}},
      {"a rename not made durable",
       [](MemoryHost& host, Handle d) { host.rename_at(d, "a.bas", "b.bas"); }, before},
      {"a removal not made durable", [](MemoryHost& host, Handle d) { host.remove_at(d, "a.bas"); },
       before},
      {"an exchange not made durable",
       [](MemoryHost& host, Handle d) {
         // The new file is made durable first, so that only the exchange is at stake: after the
         // crash both names lead to the files they had before it.
         write_at(host, d, "b.bas", "new", true);
         host.sync_directory_at(d);
         host.exchange_at(d, "a.bas", "b.bas");
       },
       {{"d/a.bas", "old"}, {"d/b.bas", "new"}}},
      {"a synced temporary renamed over the file, the directory synced",
       [](MemoryHost& host, Handle d) {
         std::string name;
         Handle file = no_handle;
         host.create_temporary_at(d, "a.bas", name, file);
         write_all(host, file, "new");
         host.close(file);
         const FileAt files[] = {{d, name}};
         // Bytes first, then the rename, then the directory: were the name durable before the
         // bytes, a crash could leave a.bas empty, as b.bas is in the case of unsynced bytes
         // above.
         host.sync_files_at(files);
         host.rename_at(d, name, "a.bas");
         host.sync_directory_at(d);
       },
       {{"d/a.bas", "new"}}},
      {"a synced temporary renamed over the file, the directory not synced",
       [](MemoryHost& host, Handle d) {
         std::string name;
         Handle file = no_handle;
         host.create_temporary_at(d, "a.bas", name, file);
         write_all(host, file, "new");
         host.sync(file);
         host.close(file);
         // Without a directory sync the whole rename is lost: a.bas leads to the old file again,
         // and the temporary's name, never durable, is gone too.
         host.rename_at(d, name, "a.bas");
       },
       before},
      {"a rename made durable",
       [](MemoryHost& host, Handle d) {
         host.rename_at(d, "a.bas", "b.bas");
         host.sync_directory_at(d);
       },
       {{"d/b.bas", "old"}}},
  };
  for (const auto& c : cases) {
    MemoryHost host;
    host.put_file("d/a.bas", "old");
    // The directory handle opened here is not closed by the steps; the crash must drop it, which
    // the last check confirms.
    c.steps(host, opened(host, "d"));
    host.simulate_crash();
    EXPECT_EQ(files_of(host), c.after) << c.what;
    EXPECT_EQ(host.open_handles() + host.open_directories(), 0u) << c.what;
  }
}

}  // namespace
}  // namespace velt
