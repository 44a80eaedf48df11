// The root of the hash family: entry points for streams, byte arrays and strings.
#pragma once

#include <cstdint>
#include <memory>

#include "Bytes.h"
#include "Encoding.h"
#include "Stream.h"
#include "Text.h"

class TIdHash {
public:
  TIdHash() = default;
  TIdHash(const TIdHash&) = delete;
  TIdHash& operator=(const TIdHash&) = delete;
  virtual ~TIdHash() = default;

  TBytes HashStream(TStream& AStream);
  // From AStartPos (when 0 or more; else from the current position), at most ASize bytes (all
  // when negative). Leaves the stream after the last byte read. A start past the end digests
  // nothing.
  TBytes HashStream(TStream& AStream, std::int64_t AStartPos, std::int64_t ASize);
  String HashStreamAsHex(TStream& AStream);
  String HashStreamAsHex(TStream& AStream, std::int64_t AStartPos, std::int64_t ASize);

  TBytes HashBytes(const TBytes& ASrc);
  String HashBytesAsHex(const TBytes& ASrc);

  // Encoded with AEncoding, or ASCII when absent (so each non-ASCII character counts as "?").
  TBytes HashString(const String& ASrc, const TEncoding* AEncoding = nullptr);
  String HashStringAsHex(const String& AStr, const TEncoding* AEncoding = nullptr);

protected:
  // Digests exactly ASize bytes from the stream's position.
  virtual TBytes ComputeHash(TStream& AStream, std::int64_t ASize) = 0;
  virtual String FormatHashAsHex(const TBytes& AHash) = 0;
};

// A class reference: creates any member of the family, to be used through TIdHash alone.
class TIdHashClass {
public:
  using Constructor = std::unique_ptr<TIdHash> (*)();
  constexpr TIdHashClass(Constructor ACreate, const char16_t* AClassName)
      : FCreate(ACreate), FClassName(AClassName) {}

  std::unique_ptr<TIdHash> Create() const { return FCreate(); }
  String ClassName() const { return FClassName; }

private:
  Constructor FCreate;
  const char16_t* FClassName;
};
