#include "FileDigest.h"

#include <cstdint>

#include "Exceptions.h"

namespace {

// A read that delivered nothing is the end only when it did not fail.
void RequireNoReadError(const TStream& AFile) {
  if (!LastReadErrorText(AFile).empty()) throw EReadError(u"Stream read error");
}

String Digest(TIdHashMessageDigest4& AHash, TStream& AStream, const TStream& AFile) {
  const std::int64_t start = AStream.Position();
  const String digest = AHash.HashStreamAsHex(AStream);
  // One byte more tells a file that has more than its size; a file on disk has none.
  std::uint8_t probe = 0;
  const std::int64_t more = AStream.Read(&probe, 1);
  // A stream that delivers a negative count failed: the digest's own reads say so too.
  if (more < 0)
    throw EReadError(u"Stream read error: a read delivered " + ToText(more) + u" of 1 byte");
  if (more == 0) {
    RequireNoReadError(AFile);
    return digest;
  }
  AStream.SetPosition(start);
  const String whole = AHash.HashStreamToEndAsHex(AStream);
  RequireNoReadError(AFile);
  return whole;
}

} // namespace

String HashFileStreamAsHex(TIdHashMessageDigest4& AHash, TStream& AStream, const TStream& AFile) {
  try {
    return Digest(AHash, AStream, AFile);
  } catch (const EReadError& failure) {
    // The digest sees a failed read as a stream that stopped short; the file knows why.
    const String reason = LastReadErrorText(AFile);
    if (reason.empty()) throw;
    throw EReadError(failure.Message() + u". " + reason);
  }
}
