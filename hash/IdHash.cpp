#include "IdHash.h"

#include <algorithm>

#include "MemoryStream.h"
#include "StreamBytes.h"

TBytes TIdHash::HashStream(TStream& AStream) { return HashStream(AStream, -1, -1); }

TBytes TIdHash::HashStream(TStream& AStream, std::int64_t AStartPos, std::int64_t ASize) {
  if (AStartPos >= 0) AStream.SetPosition(AStartPos);
  // A position past the end leaves nothing to read rather than a negative count; a size or
  // position the stream cannot give is a failure, never a number to digest by.
  const std::int64_t remaining = RemainingBytes(AStream);
  const std::int64_t count = ASize < 0 ? remaining : std::min(ASize, remaining);
  return ComputeHash(AStream, count);
}

String TIdHash::HashStreamAsHex(TStream& AStream) { return FormatHashAsHex(HashStream(AStream)); }

String TIdHash::HashStreamAsHex(TStream& AStream, std::int64_t AStartPos, std::int64_t ASize) {
  return FormatHashAsHex(HashStream(AStream, AStartPos, ASize));
}

TBytes TIdHash::HashBytes(const TBytes& ASrc) {
  TMemoryStream stream;
  WriteBytesToStream(stream, ASrc);
  stream.SetPosition(0);
  return HashStream(stream);
}

String TIdHash::HashBytesAsHex(const TBytes& ASrc) { return FormatHashAsHex(HashBytes(ASrc)); }

TBytes TIdHash::HashString(const String& ASrc, const TEncoding* AEncoding) {
  TMemoryStream stream;
  WriteStringToStream(stream, ASrc, AEncoding);
  stream.SetPosition(0);
  return HashStream(stream);
}

String TIdHash::HashStringAsHex(const String& AStr, const TEncoding* AEncoding) {
  return FormatHashAsHex(HashString(AStr, AEncoding));
}
