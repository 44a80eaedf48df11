/*
 * Copies bytes between callers' buffers and one growable array. Reads and writes start at the same
 * position and advance it by the bytes moved. A seek only sets the position, even past the end,
 * and leaves the array as it is.
 */
#include "MemoryStream.h"

#include <algorithm>
#include <cstring>

#include "Exceptions.h"
#include "Text.h"

std::int64_t TMemoryStream::Read(void* ABuffer, std::int64_t ACount) {
  // Our own size, not Size(): a derived stream may announce another one. Neither side can
  // overflow: the size and the position are both 0 or more.
  const std::int64_t available = std::int64_t(FData.size()) - FPosition;
  const std::int64_t count = std::min(ACount, available);
  // Past the end the difference is negative: size 10 at position 15 gives -5, so nothing is read
  // and the position stays.
  if (count <= 0) return 0;
  std::memcpy(ABuffer, FData.data() + FPosition, std::size_t(count));
  FPosition += count;
  return count;
}

std::int64_t TMemoryStream::Write(const void* ABuffer, std::int64_t ACount) {
  if (ACount <= 0) return 0;
  std::int64_t end = 0;
  // The overflow test comes first, so the casts see only a sum that is 0 or more.
  if (__builtin_add_overflow(FPosition, ACount, &end) ||
      std::uint64_t(end) > std::uint64_t(FData.max_size())) {
    throw EWriteError(u"Memory stream write error: " + ToText(ACount) + u" bytes at position " +
                      ToText(FPosition) + u" end beyond the largest possible byte array");
  }
  if (end > Size()) FData.resize(std::size_t(end));
  std::memcpy(FData.data() + FPosition, ABuffer, std::size_t(ACount));
  FPosition = end;
  return ACount;
}

std::int64_t TMemoryStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  std::int64_t base = 0;
  if (AOrigin == TSeekOrigin::soCurrent) base = FPosition;
  if (AOrigin == TSeekOrigin::soEnd) base = Size();
  std::int64_t position = 0;
  if (__builtin_add_overflow(base, AOffset, &position)) {
    throw EStreamError(u"Invalid stream position: " + ToText(base) + u" + " + ToText(AOffset) +
                       u" is beyond the 64-bit limit");
  }
  // Read and Write index the array by the position, so a negative one must never be stored.
  if (position < 0) throw EStreamError(u"Invalid stream position");
  FPosition = position;
  return FPosition;
}
