#include "MemoryStream.h"

#include <algorithm>
#include <cstring>

#include "Exceptions.h"

std::int64_t TMemoryStream::Read(void* ABuffer, std::int64_t ACount) {
  // Our own size, not Size(): a derived stream may announce another one.
  const std::int64_t available = std::int64_t(FData.size()) - FPosition;
  const std::int64_t count = std::min(ACount, available);
  if (count <= 0) return 0;
  std::memcpy(ABuffer, FData.data() + FPosition, std::size_t(count));
  FPosition += count;
  return count;
}

std::int64_t TMemoryStream::Write(const void* ABuffer, std::int64_t ACount) {
  if (ACount <= 0) return 0;
  const std::int64_t end = FPosition + ACount;
  if (end > Size()) FData.resize(std::size_t(end));
  std::memcpy(FData.data() + FPosition, ABuffer, std::size_t(ACount));
  FPosition = end;
  return ACount;
}

std::int64_t TMemoryStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  std::int64_t base = 0;
  if (AOrigin == TSeekOrigin::soCurrent) base = FPosition;
  if (AOrigin == TSeekOrigin::soEnd) base = Size();
  const std::int64_t position = base + AOffset;
  if (position < 0) throw EStreamError(u"Invalid stream position");
  FPosition = position;
  return FPosition;
}
