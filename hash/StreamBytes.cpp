/*
 * Moves byte arrays and text through a TStream and renders bytes as hex. Text goes the way of
 * bytes: it is encoded first, then written as one array. A read to the end measures the stream
 * first, and the range checks come before the buffer grows or any byte is read, so a refused
 * request leaves the array as it was.
 */
#include "StreamBytes.h"

#include <algorithm>

#include "Exceptions.h"
#include "Text.h"

std::int64_t ReadStreamBytes(TStream& AStream, TBytes& ABuffer, std::int64_t ACount,
                             std::int64_t AOffset) {
  if (AOffset < 0) {
    throw EReadError(u"Cannot read stream bytes to offset " + ToText(AOffset) +
                     u": an offset cannot be negative");
  }
  // A negative count becomes what is left, which may be 0: at the end of the stream the call then
  // returns before the array is touched.
  if (ACount < 0) ACount = RemainingBytes(AStream);
  if (ACount <= 0) return 0;
  std::int64_t end = 0;
  if (__builtin_add_overflow(AOffset, ACount, &end) ||
      std::uint64_t(end) > std::uint64_t(ABuffer.max_size())) {
    throw EReadError(u"Cannot read " + ToText(ACount) + u" stream bytes to offset " +
                     ToText(AOffset) + u": the end lies beyond the largest possible byte array");
  }
  // Grown but not cut, so a longer array keeps its tail. After a short read the bytes added beyond
  // those delivered stay zero: the returned count, not the array's size, tells what was read.
  if (ABuffer.size() < std::size_t(end)) ABuffer.resize(std::size_t(end));
  return AStream.Read(ABuffer.data() + AOffset, ACount);
}

std::int64_t RemainingBytes(TStream& AStream) {
  const std::int64_t size = AStream.Size();
  const std::int64_t position = AStream.Position();
  // Both must be 0 or more (so the difference cannot overflow): -1 from a stream that failed to
  // answer is no size and no position.
  if (size < 0 || position < 0) {
    throw EStreamError(u"Invalid stream " + String(size < 0 ? u"size " : u"position ") +
                       ToText(size < 0 ? size : position));
  }
  return std::max<std::int64_t>(size - position, 0);
}

void WriteBytesToStream(TStream& AStream, const TBytes& ABytes) {
  AStream.WriteBuffer(ABytes.data(), std::int64_t(ABytes.size()));
}

void WriteStringToStream(TStream& AStream, const String& AText, const TEncoding* AEncoding) {
  WriteBytesToStream(AStream, (AEncoding ? *AEncoding : TEncoding::ASCII()).GetBytes(AText));
}

String BytesToHex(const TBytes& ABytes, std::int64_t ACount, std::int64_t AIndex) {
  static constexpr char16_t Digits[] = u"0123456789ABCDEF";
  String text;
  // The index first: only an index inside the array leaves anything to render, and only then is
  // the arithmetic below safe.
  const auto length = std::int64_t(ABytes.size());
  if (AIndex < 0 || AIndex >= length) return text;
  const std::int64_t available = length - AIndex;
  // Compared with what is left rather than added to the index, so a huge count cannot overflow: 5
  // bytes, index 3 and count 4 leave 2 to render.
  const std::int64_t count = ACount < 0 ? available : std::min(ACount, available);
  if (count <= 0) return text;
  text.reserve(std::size_t(count) * 2);
  for (std::int64_t i = AIndex; i < AIndex + count; ++i) {
    const std::uint8_t b = ABytes[std::size_t(i)];
    text.push_back(Digits[b >> 4]);
    text.push_back(Digits[b & 0x0F]);
  }
  return text;
}
