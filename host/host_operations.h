#pragma once
// Every file operation of `Host`, in one list, for the hosts that pass calls on to another: each
// entry is the method's name, how `FaultyHost` passes it on, its parameters and the arguments
// that hand them over. A host that declares its methods from the list cannot leave one out, nor
// keep one that `Host` no longer has. `FaultyHost` writes out each operation marked `by_hand`
// itself: refusing it does more than return the error, or its record tells a size.
//
// `identify` has a second form, by path, that each such host writes out beside the list.

#include "host/host.h"

// clang-format off
#define VELT_HOST_OPERATIONS(X)                                                                    \
  X(open_read, forwarded, (std::string_view path, Handle& handle), (path, handle))                 \
  X(lock, forwarded, (Handle handle), (handle))                                                    \
  X(create_fresh, forwarded, (std::string_view path, Handle permissions_from, Handle& handle),     \
    (path, permissions_from, handle))                                                              \
  X(copy_owner, forwarded, (Handle from, Handle to), (from, to))                                   \
  X(copy_attributes, forwarded, (Handle from, Handle to), (from, to))                              \
  X(identify, forwarded, (Handle handle, FileIdentity& identity), (handle, identity))              \
  X(may_replace, forwarded, (std::string_view path), (path))                                       \
  X(read, forwarded, (Handle handle, std::span<char> into, std::size_t& got), (handle, into, got)) \
  X(write, by_hand, (Handle handle, std::span<const char> data), (handle, data))                   \
  X(sync, forwarded, (Handle handle), (handle))                                                    \
  X(close, by_hand, (Handle handle), (handle))                                                     \
  X(remove, forwarded, (std::string_view path), (path))                                            \
  X(rename, forwarded, (std::string_view from, std::string_view to), (from, to))                   \
  X(open_directory, forwarded, (std::string_view path, Handle& directory), (path, directory))      \
  X(open_subdirectory, forwarded, (Handle directory, std::string_view name, Handle& subdirectory), \
    (directory, name, subdirectory))                                                               \
  X(close_directory, by_hand, (Handle directory), (directory))                                     \
  X(list_entries, by_hand, (Handle directory, std::vector<DirectoryEntry>& entries),               \
    (directory, entries))                                                                          \
  X(open_read_at, forwarded,                                                                       \
    (Handle directory, std::string_view name, Links links, Handle& handle),                        \
    (directory, name, links, handle))                                                              \
  X(identify_at, forwarded,                                                                        \
    (Handle directory, std::string_view name, Links links, FileIdentity& identity),                \
    (directory, name, links, identity))                                                            \
  X(may_replace_at, forwarded, (Handle directory, std::string_view name), (directory, name))       \
  X(create_at, forwarded, (Handle directory, std::string_view name, Handle& handle),               \
    (directory, name, handle))                                                                     \
  X(create_temporary_at, forwarded,                                                                \
    (Handle directory, std::string_view beside, std::string& name, Handle& handle),                \
    (directory, beside, name, handle))                                                             \
  X(give_attributes, forwarded, (Handle from, Handle to, unsigned added_permissions),              \
    (from, to, added_permissions))                                                                 \
  X(remove_at, forwarded, (Handle directory, std::string_view name), (directory, name))            \
  X(rename_at, forwarded, (Handle directory, std::string_view from, std::string_view to),          \
    (directory, from, to))                                                                         \
  X(exchange_at, forwarded, (Handle directory, std::string_view first, std::string_view second),   \
    (directory, first, second))                                                                    \
  X(sync_directory_at, forwarded, (Handle directory), (directory))                                 \
  X(sync_files_at, by_hand, (std::span<const FileAt> files), (files))                              \
  X(list_directory, by_hand, (std::string_view path, std::vector<DirectoryEntry>& entries),        \
    (path, entries))                                                                               \
  X(kind_of, forwarded, (std::string_view path, EntryKind& kind), (path, kind))                    \
  X(resolve_links, forwarded, (std::string_view path, std::string& target), (path, target))        \
  X(create_temporary, forwarded,                                                                   \
    (std::string_view beside, Handle like, std::string& path, Handle& handle),                     \
    (beside, like, path, handle))                                                                  \
  X(sync_files, by_hand, (std::span<const std::string> paths), (paths))                            \
  X(rename_unsynced, forwarded, (std::string_view from, std::string_view to), (from, to))          \
  X(sync_directory, forwarded, (std::string_view path), (path))                                    \
  X(read_standard_input, forwarded, (std::string& bytes), (bytes))                                 \
  X(write_standard_output, by_hand, (std::string_view bytes), (bytes))
// clang-format on
