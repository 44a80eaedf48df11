// Every public entry point of MD4 and MD5, reached through the class reference and the TIdHash
// interface only, against OpenSSL on exactly the bytes the entry point's rules select.
//
// Input: flags, the entry point's parameters, then the data.
//   flags bit 0: MD4 (0) or MD5 (1); bits 1-3: entry point; bit 4: text form (the AsHex variant);
//   bit 5: the data repeated past one 256 KiB read (see Tiling); bit 6: a second digest with the
//   same instance. HashStream: where the caller left the stream (4 bytes), then start position and
//   size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzInput.h"
#include "IdHashMessageDigest.h"
#include "MemoryStream.h"
#include "ReferenceDigest.h"
#include "StreamBytes.h"

namespace {

enum class TEntry { Stream, StreamRun, Bytes, StringNoEncoding, StringASCII, StringUTF8 };

constexpr TEntry Entries[8] = {
    TEntry::Stream,           TEntry::StreamRun,        TEntry::StreamRun,   TEntry::Bytes,
    TEntry::StringNoEncoding, TEntry::StringNoEncoding, TEntry::StringASCII, TEntry::StringUTF8};

// The data as UTF-16 code units, low byte first; surrogates, paired or not, included.
String AsText(const TBytes& AData) {
  String text;
  for (std::size_t i = 0; i + 1 < AData.size(); i += 2)
    text.push_back(char16_t(AData[i] | (AData[i + 1] << 8)));
  return text;
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// What HashString without an encoding must digest: one byte per character, "?" for every
// character outside ASCII, a surrogate pair being one character.
TBytes AsciiBytes(const String& AText) {
  TBytes bytes;
  for (std::size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (IsHigh(c) && i + 1 < AText.size() && IsLow(AText[i + 1])) ++i;
    bytes.push_back(c < 0x80 ? std::uint8_t(c) : std::uint8_t('?'));
  }
  return bytes;
}

// A digest in the form the entry point returned it: bytes, or its text form.
struct TResult {
  bool AsHex = false;
  TBytes Digest;
  String Text;
};

void Expect(const TResult& AResult, TDigestKind AKind, const TBytes& AInput,
            const std::string& AWhat) {
  Trace(AWhat + ": " + std::to_string(AInput.size()) + " bytes selected");
  const bool same = AResult.AsHex
                        ? AResult.Text == ReferenceDigestAsHex(AKind, AInput.data(), AInput.size())
                        : AResult.Digest == ReferenceDigest(AKind, AInput.data(), AInput.size());
  Check(same, AWhat + (AKind == TDigestKind::MD4 ? " (MD4, " : " (MD5, ") +
                  std::to_string(AInput.size()) + " bytes selected): wrong digest");
}

struct TStreamCall {
  bool Run = false; // the overload with start position and size
  std::uint32_t Initial = 0;
  TFuzzInput::TOffset StartPos, Size;
};

void HashStreamCase(TIdHash& AHash, TDigestKind AKind, TResult& AResult, const TStreamCall& ACall,
                    const TBytes& AData) {
  const auto length = std::int64_t(AData.size());
  // Where the caller left the stream; may be past the end.
  const auto initial = std::int64_t(ACall.Initial % std::uint64_t(length + 80));
  const std::int64_t startPos = ACall.Run ? ACall.StartPos.For(length) : -1;
  const std::int64_t size = ACall.Run ? ACall.Size.For(length) : -1;

  TMemoryStream stream;
  WriteBytesToStream(stream, AData);
  stream.SetPosition(initial);
  if (AResult.AsHex) {
    AResult.Text =
        ACall.Run ? AHash.HashStreamAsHex(stream, startPos, size) : AHash.HashStreamAsHex(stream);
  } else {
    AResult.Digest =
        ACall.Run ? AHash.HashStream(stream, startPos, size) : AHash.HashStream(stream);
  }

  const std::int64_t position = startPos >= 0 ? startPos : initial;
  const std::int64_t remaining = std::max<std::int64_t>(length - position, 0);
  const std::int64_t count = size < 0 ? remaining : std::min(size, remaining);
  const TBytes selected = count == 0 ? TBytes{}
                                     : TBytes(AData.begin() + std::ptrdiff_t(position),
                                              AData.begin() + std::ptrdiff_t(position + count));
  const std::string call = "HashStream of " + std::to_string(length) + " bytes at " +
                           std::to_string(initial) + ", start " + std::to_string(startPos) +
                           ", size " + std::to_string(size);
  Expect(AResult, AKind, selected, call);
  Check(stream.Position() == position + count,
        call + ": left the stream at " + std::to_string(stream.Position()) +
            ", not just after the last byte read (" + std::to_string(position + count) + ")");
}

void HashBytesCase(TIdHash& AHash, TDigestKind AKind, TResult& AResult, const TBytes& AData) {
  if (AResult.AsHex) {
    AResult.Text = AHash.HashBytesAsHex(AData);
  } else {
    AResult.Digest = AHash.HashBytes(AData);
  }
  Expect(AResult, AKind, AData, "HashBytes");
}

void HashStringCase(TIdHash& AHash, TDigestKind AKind, TResult& AResult, TEntry AEntry,
                    const TBytes& AData) {
  const String source = AsText(AData);
  const TEncoding* encoding = AEntry == TEntry::StringASCII  ? &TEncoding::ASCII()
                              : AEntry == TEntry::StringUTF8 ? &TEncoding::UTF8()
                                                             : nullptr;
  if (AResult.AsHex) {
    AResult.Text = AHash.HashStringAsHex(source, encoding);
  } else {
    AResult.Digest = AHash.HashString(source, encoding);
  }
  // With an encoding its bytes are the rule; without one, ASCII with "?" as spelled out above.
  const TBytes expected = encoding ? encoding->GetBytes(source) : AsciiBytes(source);
  Expect(AResult, AKind, expected,
         encoding ? "HashString with an encoding" : "HashString without an encoding");
  if (AEntry == TEntry::StringASCII) {
    Check(expected == AsciiBytes(source), "TEncoding::ASCII differs from HashString's default");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  TFuzzInput input(AData, ASize);
  const std::uint8_t flags = input.Byte();
  const TDigestKind kind = flags & 1 ? TDigestKind::MD5 : TDigestKind::MD4;
  const TEntry entry = Entries[(flags >> 1) & 7];
  TResult result;
  result.AsHex = (flags & 0x10) != 0;
  const bool tiled = (flags & 0x20) != 0;
  const bool again = (flags & 0x40) != 0;

  const TIdHashClass& hashClass = kind == TDigestKind::MD5 ? TIdHashMessageDigest5::ClassType
                                                           : TIdHashMessageDigest4::ClassType;
  const std::unique_ptr<TIdHash> hash = hashClass.Create();

  TStreamCall call;
  if (entry == TEntry::Stream || entry == TEntry::StreamRun) {
    call.Run = entry == TEntry::StreamRun;
    call.Initial = input.Word();
    if (call.Run) {
      call.StartPos = input.Offset();
      call.Size = input.Offset();
    }
  }
  const TTiling tiling = tiled ? Tiling(input) : TTiling{};
  TBytes data = input.Rest();
  if (tiling.On && entry != TEntry::StringNoEncoding && entry != TEntry::StringASCII &&
      entry != TEntry::StringUTF8) {
    data = Tile(data, tiling.Length);
  }

  switch (entry) {
  case TEntry::Stream:
  case TEntry::StreamRun:
    HashStreamCase(*hash, kind, result, call, data);
    break;
  case TEntry::Bytes:
    HashBytesCase(*hash, kind, result, data);
    break;
  default:
    HashStringCase(*hash, kind, result, entry, data);
    break;
  }

  // The same instance once more, on another length: nothing may carry over between digests.
  if (again) {
    TResult second;
    const auto cut = std::ptrdiff_t(data.size() * 7 / 13);
    HashBytesCase(*hash, kind, second, TBytes(data.begin(), data.begin() + cut));
  }
  return 0;
}
