#pragma once
// Every virtual call of `Host`, in two lists, for the hosts that pass calls on to another and
// for the hosts that declare them all: a host that declares its methods from a list cannot leave
// one out, nor keep one that `Host` no longer has.
//
// The file operations, each of which returns `ok` or a DOS error number: each entry is the
// method's name, how `FaultyHost` passes it on, its parameters and the arguments that hand them
// over. `FaultyHost` writes out each operation marked `by_hand` itself: refusing it does more
// than return the error, or its record tells a size.
//
// The other calls (the system's words for a failure, the search of DOS names that a file system
// may have, the console, the diagnostics, the clock): each entry is the result's type, the
// method's name, its parameters and the arguments that hand them over. Some have a default in
// `Host`: a host that passes calls on must pass those on too.

#include "host/host.h"

// clang-format off
#define VELT_HOST_OPERATIONS(X)                                                                    \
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
  X(remove_at, forwarded, (Handle directory, std::string_view name), (directory, name))            \
  X(rename_at, forwarded, (Handle directory, std::string_view from, std::string_view to),          \
    (directory, from, to))                                                                         \
  X(exchange_at, forwarded, (Handle directory, std::string_view first, std::string_view second),   \
    (directory, first, second))                                                                    \
  X(sync_directory_at, forwarded, (Handle directory), (directory))                                 \
  X(sync_files_at, by_hand, (std::span<const FileAt> files), (files))                              \
  X(lock, forwarded, (Handle handle), (handle))                                                    \
  X(identify, forwarded, (Handle handle, FileIdentity& identity), (handle, identity))              \
  X(give_attributes, forwarded, (Handle from, Handle to, unsigned added_permissions),              \
    (from, to, added_permissions))                                                                 \
  X(read, forwarded, (Handle handle, std::span<char> into, std::size_t& got), (handle, into, got)) \
  X(write, by_hand, (Handle handle, std::span<const char> data), (handle, data))                   \
  X(sync, forwarded, (Handle handle), (handle))                                                    \
  X(close, by_hand, (Handle handle), (handle))                                                     \
  X(kind_of, forwarded, (std::string_view path, EntryKind& kind), (path, kind))                    \
  X(resolve_links, forwarded, (std::string_view path, std::string& target), (path, target))        \
  X(may_follow_links, forwarded, (std::string_view path, bool& may), (path, may))                  \
  X(current_directory, forwarded, (std::string& path), (path))                                     \
  X(read_standard_input, forwarded, (std::string& bytes), (bytes))                                 \
  X(read_standard_input_some, forwarded, (std::span<char> into, std::size_t& got), (into, got))    \
  X(write_standard_output, by_hand, (std::string_view bytes), (bytes))

#define VELT_HOST_QUERIES(X)                                                                       \
  X(std::string, failure_text, (int error), (error))                                               \
  X(bool, find_dos_name, (std::string_view dos_name, HostName& name), (dos_name, name))            \
  X(std::string, standard_output_failure, (), ())                                                  \
  X(void, write_console, (std::string_view bytes), (bytes))                                        \
  X(void, write_diagnostic, (std::string_view text), (text))                                       \
  X(bool, console_is_terminal, (), ())                                                             \
  X(bool, diagnostics_are_terminal, (), ())                                                        \
  X(bool, standard_input_is_terminal, (), ())                                                      \
  X(std::uint64_t, milliseconds, (), ())
// clang-format on

/// Declares one operation of the list as a host's own:
/// `VELT_HOST_OPERATIONS(VELT_DECLARE_HOST_OPERATION)` in a host's class gives it every one, so
/// that none is forgotten and none is kept that `Host` no longer has.
#define VELT_DECLARE_HOST_OPERATION(name, how, parameters, arguments) int name parameters override;
