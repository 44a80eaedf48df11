#include "StreamBytes.h"

#include <algorithm>

std::int64_t ReadStreamBytes(TStream& AStream, TBytes& ABuffer, std::int64_t ACount,
                             std::int64_t AOffset) {
  if (ACount < 0) ACount = AStream.Size() - AStream.Position();
  if (ACount <= 0) return 0;
  const auto end = std::size_t(AOffset + ACount);
  if (ABuffer.size() < end) ABuffer.resize(end);
  return AStream.Read(ABuffer.data() + AOffset, ACount);
}

void WriteBytesToStream(TStream& AStream, const TBytes& ABytes) {
  AStream.WriteBuffer(ABytes.data(), std::int64_t(ABytes.size()));
}

void WriteStringToStream(TStream& AStream, const String& AText, const TEncoding* AEncoding) {
  WriteBytesToStream(AStream, (AEncoding ? *AEncoding : TEncoding::ASCII()).GetBytes(AText));
}

String BytesToHex(const TBytes& ABytes, std::int64_t ACount, std::int64_t AIndex) {
  static constexpr char16_t Digits[] = u"0123456789ABCDEF";
  const std::int64_t available = std::int64_t(ABytes.size()) - AIndex;
  const std::int64_t count = ACount < 0 ? available : std::min(ACount, available);
  String text;
  if (AIndex < 0 || count <= 0) return text;
  text.reserve(std::size_t(count) * 2);
  for (std::int64_t i = AIndex; i < AIndex + count; ++i) {
    const std::uint8_t b = ABytes[std::size_t(i)];
    text.push_back(Digits[b >> 4]);
    text.push_back(Digits[b & 0x0F]);
  }
  return text;
}
