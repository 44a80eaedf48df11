/*
 * Turns UTF-16 text into ASCII or UTF-8 bytes and back, replacing what cannot be represented
 * instead of raising a failure. Both encoders walk the text through ForEachCodePoint, so they see
 * whole characters rather than surrogate halves; the UTF-8 decoder builds its text through
 * AppendUtf16, the reverse step. The encodings hold no state, so one shared instance of each
 * serves all callers.
 */
#include "Encoding.h"

namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Calls AEmit once per character (code point); unpaired surrogates arrive as U+FFFD.
template <class Emit> void ForEachCodePoint(std::u16string_view AText, Emit AEmit) {
  for (std::size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    // The bound is tested before the next unit is read, so a high half at the very end counts as
    // unpaired.
    if (IsHighSurrogate(c) && i + 1 < AText.size() && IsLowSurrogate(AText[i + 1])) {
      // Each half carries 10 bits of the distance from 0x10000: D83D DE00 gives 0x10000 + (0x3D <<
      // 10) + 0x200 = 0x1F600.
      AEmit(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(AText[i + 1]) - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      AEmit(ReplacementCharacter);
    } else {
      AEmit(char32_t(c));
    }
  }
}

void AppendUtf16(String& AOut, char32_t ACodePoint) {
  if (ACodePoint < 0x10000) {
    AOut.push_back(char16_t(ACodePoint));
  } else {
    ACodePoint -= 0x10000;
    AOut.push_back(char16_t(0xD800 + (ACodePoint >> 10)));
    AOut.push_back(char16_t(0xDC00 + (ACodePoint & 0x3FF)));
  }
}

class TASCIIEncoding final : public TEncoding {
public:
  TBytes GetBytes(std::u16string_view AText) const override {
    TBytes bytes;
    bytes.reserve(AText.size());
    // One "?" per character, not per unit: a surrogate pair gives a single one.
    ForEachCodePoint(AText, [&](char32_t c) { bytes.push_back(c < 0x80 ? std::uint8_t(c) : '?'); });
    return bytes;
  }
  String GetString(const TBytes& ABytes) const override {
    String text;
    text.reserve(ABytes.size());
    for (std::uint8_t b : ABytes)
      text.push_back(b < 0x80 ? char16_t(b) : u'?');
    return text;
  }
};

class TUTF8Encoding final : public TEncoding {
public:
  TBytes GetBytes(std::u16string_view AText) const override {
    TBytes bytes;
    bytes.reserve(AText.size());
    ForEachCodePoint(AText, [&](char32_t c) {
      if (c < 0x80) {
        bytes.push_back(std::uint8_t(c));
      } else if (c < 0x800) {
        bytes.push_back(std::uint8_t(0xC0 | (c >> 6)));
        bytes.push_back(std::uint8_t(0x80 | (c & 0x3F)));
      } else if (c < 0x10000) {
        bytes.push_back(std::uint8_t(0xE0 | (c >> 12)));
        bytes.push_back(std::uint8_t(0x80 | ((c >> 6) & 0x3F)));
        bytes.push_back(std::uint8_t(0x80 | (c & 0x3F)));
      } else {
        bytes.push_back(std::uint8_t(0xF0 | (c >> 18)));
        bytes.push_back(std::uint8_t(0x80 | ((c >> 12) & 0x3F)));
        bytes.push_back(std::uint8_t(0x80 | ((c >> 6) & 0x3F)));
        bytes.push_back(std::uint8_t(0x80 | (c & 0x3F)));
      }
    });
    return bytes;
  }

  String GetString(const TBytes& ABytes) const override {
    String text;
    text.reserve(ABytes.size());
    std::size_t i = 0;
    while (i < ABytes.size()) {
      const std::uint8_t lead = ABytes[i];
      std::size_t length = 0;
      char32_t c = 0;
      char32_t minimum = 0;
      if (lead < 0x80) {
        length = 1, c = lead;
      } else if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1Fu, minimum = 0x80;
      } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0Fu, minimum = 0x800;
      } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07u, minimum = 0x10000;
      }
      // A lead byte that fits no pattern, such as a stray continuation byte, has left length at 0.
      // A sequence cut off by the end of the array fails here too, before the loop could read past
      // it.
      bool valid = length != 0 && i + length <= ABytes.size();
      for (std::size_t k = 1; valid && k < length; ++k) {
        valid = (ABytes[i + k] & 0xC0) == 0x80;
        c = (c << 6) | (ABytes[i + k] & 0x3Fu);
      }
      // The minimum rejects overlong forms: C0 80 decodes to 0, below the 0x80 where two-byte
      // sequences start. Surrogates and values above 0x10FFFF are not characters in UTF-8 either.
      valid = valid && c >= minimum && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
      if (valid) {
        AppendUtf16(text, c);
        i += length;
      } else {
        AppendUtf16(text, ReplacementCharacter);
        // Only one byte is skipped, so a valid character right after a broken sequence survives:
        // E2 82 41 gives U+FFFD twice, then "A".
        ++i;
      }
    }
    return text;
  }
};

} // namespace

const TEncoding& TEncoding::ASCII() {
  static const TASCIIEncoding encoding;
  return encoding;
}

const TEncoding& TEncoding::UTF8() {
  static const TUTF8Encoding encoding;
  return encoding;
}
