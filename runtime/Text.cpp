/*
 * Converts between UTF-16 text and UTF-8 or system bytes. The system pair is lossless: reading
 * turns each byte outside valid UTF-8 into a lone low surrogate, and writing finds those
 * surrogates and turns them back, with everything between them going through the plain UTF-8
 * conversion.
 */
#include "Text.h"

#include "Encoding.h"

std::string ToUtf8(std::u16string_view AText) {
  const TBytes bytes = TEncoding::UTF8().GetBytes(AText);
  return {bytes.begin(), bytes.end()};
}

String FromUtf8(std::string_view AText) {
  return TEncoding::UTF8().GetString(TBytes(AText.begin(), AText.end()));
}

namespace {
constexpr char16_t EscapedByte = 0xDC00;

bool IsEscapedByte(std::u16string_view AText, std::size_t AIndex) {
  const char16_t c = AText[AIndex];
  // A low surrogate after a high one is half of a real character: D83D DC80 stays a pair, while
  // DC80 alone is a byte.
  const bool afterHigh = AIndex > 0 && AText[AIndex - 1] >= 0xD800 && AText[AIndex - 1] <= 0xDBFF;
  return c >= EscapedByte + 0x80 && c <= EscapedByte + 0xFF && !afterHigh;
}
} // namespace

String FromSystemBytes(std::string_view ABytes) {
  String text;
  text.reserve(ABytes.size());
  std::size_t i = 0;
  while (i < ABytes.size()) {
    // ASCII as it is; then one sequence at a time.
    std::size_t end = i;
    while (end < ABytes.size() && std::uint8_t(ABytes[end]) < 0x80)
      ++end;
    if (end > i) {
      text.append(ABytes.begin() + std::ptrdiff_t(i), ABytes.begin() + std::ptrdiff_t(end));
      i = end;
      continue;
    }
    const auto lead = std::uint8_t(ABytes[i]);
    const std::size_t length = (lead & 0xE0) == 0xC0   ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length != 0 && i + length <= ABytes.size()) {
      // One character, or U+FFFD for each byte of a bad sequence.
      const std::string_view sequence = ABytes.substr(i, length);
      const String one = FromUtf8(sequence);
      // U+FFFD in front marks a bad sequence, unless the input is that character's own encoding.
      if (one.front() != 0xFFFD || sequence == "\xEF\xBF\xBD") {
        text += one;
        i += length;
        continue;
      }
    }
    // Byte E9 becomes U+DCE9. Only one byte is consumed, as the next may start a valid sequence; a
    // sequence cut off by the end also lands here.
    text.push_back(char16_t(EscapedByte + lead));
    ++i;
  }
  return text;
}

std::string ToSystemBytes(std::u16string_view AText) {
  std::string bytes;
  bytes.reserve(AText.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i <= AText.size(); ++i) {
    // The extra pass at i == size writes the text after the last escaped byte.
    if (i < AText.size() && !IsEscapedByte(AText, i)) continue;
    bytes += ToUtf8(AText.substr(start, i - start));
    if (i < AText.size()) bytes.push_back(char(AText[i] - EscapedByte));
    start = i + 1;
  }
  return bytes;
}

String ToText(std::int64_t AValue) {
  const std::string digits = std::to_string(AValue);
  return {digits.begin(), digits.end()};
}

String TrimSystemMessage(String AText) {
  while (!AText.empty() && (AText.back() <= u' ' || AText.back() == u'.'))
    AText.pop_back();
  return AText;
}
