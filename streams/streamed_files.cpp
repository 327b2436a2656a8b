#include "streams/streamed_files.h"

#include <algorithm>

namespace velt {

StreamedFiles::~StreamedFiles() {
  for (Stream& stream : streams_) {
    if (stream.read_ahead) stream.read_ahead->stop();
    if (stream.write_behind) stream.write_behind->stop();
  }
}

int StreamedFiles::open_read_at(Handle directory, std::string_view name, Links links,
                                Handle& handle) {
  forget_retired();
  if (const int error = target_.open_read_at(directory, name, links, handle); error != ok) {
    return error;
  }
  // The source's pages are left in the cache for the deletion to free. Advising the kernel to
  // drop them as they are read would first write back any that are still dirty (a file just
  // saved or generated): a second write of the whole source, which the deletion then discards.
  const Handle opened = handle;
  auto read_ahead =
      std::make_unique<ReadAhead>([this, opened](std::span<char> into, std::size_t& got) {
        return target_.read(opened, into, got);
      });
  streams_.push_back({opened, std::move(read_ahead), nullptr});
  return ok;
}

int StreamedFiles::create_at(Handle directory, std::string_view name, Handle& handle) {
  forget_retired();
  if (const int error = target_.create_at(directory, name, handle); error != ok) return error;
  const Handle created = handle;
  auto write_behind = std::make_unique<WriteBehind>(
      [this, created](std::span<const char> data) { return target_.write(created, data); },
      [this, created] { return target_.sync(created); }, prepare_buffer_);
  streams_.push_back({created, nullptr, std::move(write_behind)});
  return ok;
}

StreamedFiles::Stream* StreamedFiles::stream_of(Handle handle) {
  for (Stream& stream : streams_) {
    if (stream.handle == handle) return &stream;
  }
  return nullptr;
}

void StreamedFiles::forget_retired() {
  retired_readers_.clear();
  retired_writers_.clear();
}

int StreamedFiles::read(Handle handle, std::span<char> into, std::size_t& got) {
  Stream* stream = stream_of(handle);
  if (stream == nullptr || !stream->read_ahead) return target_.read(handle, into, got);
  return stream->read_ahead->read(into, got);
}

int StreamedFiles::write(Handle handle, std::span<const char> data) {
  Stream* stream = stream_of(handle);
  if (stream == nullptr || !stream->write_behind) return target_.write(handle, data);
  return stream->write_behind->put(data);
}

int StreamedFiles::sync(Handle handle) {
  Stream* stream = stream_of(handle);
  if (stream != nullptr && stream->write_behind) {
    if (const int error = stream->write_behind->drain(); error != ok) return error;
  }
  // A flush still under way on the writer's thread waits for the same disk as this sync;
  // should it fail, the close that follows says so.
  return target_.sync(handle);
}

int StreamedFiles::close(Handle handle) {
  Stream* stream = stream_of(handle);
  if (stream == nullptr) return target_.close(handle);
  int result = ok;
  if (stream->write_behind) {
    result = stream->write_behind->finish();
    stream->write_behind->stop();
    retired_writers_.push_back(std::move(stream->write_behind));
  }
  if (stream->read_ahead) {
    stream->read_ahead->stop();
    retired_readers_.push_back(std::move(stream->read_ahead));
  }
  std::erase_if(streams_, [&](const Stream& entry) { return entry.handle == handle; });
  const int closed = target_.close(handle);
  return result != ok ? result : closed;
}

}  // namespace velt
