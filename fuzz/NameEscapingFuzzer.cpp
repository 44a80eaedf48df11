// archive-digest's output lines for any name: UTF-16 text with lone surrogates, backslashes and
// line breaks. A digest line is read back by a small model of md5sum's own reading (a leading
// backslash, the digest, two spaces, the name with "\\", "\n" and "\r" undone, the line's end):
// it must give back the name exactly, with the backslash there exactly when the name needed
// escaping. An error line's text, read back the same way, must be the name exactly, so two names
// never give one error line. Neither kind of line may hold a raw line break before its end.
//
// Input: flags, then the name as UTF-16LE (an odd last byte is dropped).
//   flags bit 0: the error line as well (for the name as its text).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "FuzzInput.h"
#include "OutputLines.h"
#include "ReferenceDigest.h"

namespace {

std::string Units(const String& AText) {
  std::string out;
  for (const char16_t c : AText) {
    char unit[8];
    std::snprintf(unit, sizeof unit, "%04X ", unsigned(c));
    out += unit;
  }
  return out;
}

bool BreaksLine(char16_t AChar) { return AChar == u'\n' || AChar == u'\r'; }

bool HoldsRawBreak(const String& ALine) {
  for (std::size_t i = 0; i + 1 < ALine.size(); ++i)
    if (BreaksLine(ALine[i])) return true;
  return false;
}

// "\\", "\n" and "\r" undone; nothing when another backslash is there.
std::optional<String> Unescaped(const String& AField) {
  String text;
  for (std::size_t i = 0; i < AField.size(); ++i) {
    if (AField[i] != u'\\') {
      text += AField[i];
      continue;
    }
    if (++i == AField.size()) return std::nullopt;
    switch (AField[i]) {
    case u'\\':
      text += u'\\';
      break;
    case u'n':
      text += u'\n';
      break;
    case u'r':
      text += u'\r';
      break;
    default:
      return std::nullopt;
    }
  }
  return text;
}

struct TReadLine {
  bool Escaped = false;
  String Digest;
  String Name;
};

// md5sum's reading of one line; nothing when the line is not one it would accept.
std::optional<TReadLine> ReadDigestLine(const String& ALine) {
  if (ALine.empty() || ALine.back() != u'\n') return std::nullopt;
  TReadLine read;
  std::size_t at = 0;
  if (ALine[0] == u'\\') {
    read.Escaped = true;
    at = 1;
  }
  if (ALine.size() < at + 32 + 2 + 1) return std::nullopt;
  read.Digest = ALine.substr(at, 32);
  at += 32;
  if (ALine.compare(at, 2, u"  ") != 0) return std::nullopt;
  at += 2;
  const String field = ALine.substr(at, ALine.size() - 1 - at);
  if (!read.Escaped) {
    read.Name = field;
    return read;
  }
  const std::optional<String> name = Unescaped(field);
  if (!name) return std::nullopt;
  read.Name = *name;
  return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  TFuzzInput input(AData, ASize);
  const std::uint8_t flags = input.Byte();
  const TBytes bytes = input.Rest();
  String name;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    name += char16_t(bytes[i] | bytes[i + 1] << 8);
  // The name in code units only when something is wrong: it costs more than the checks.
  const auto fail = [&name](const std::string& AWhat) {
    Fail("name " + Units(name) + ": " + AWhat);
  };

  bool needsEscape = false;
  for (const char16_t c : name)
    needsEscape = needsEscape || c == u'\\' || BreaksLine(c);
  const String digest = ReferenceDigestAsHex(TDigestKind::MD5, bytes.data(), bytes.size());
  const String line = DigestLine(digest, name);
  if (HoldsRawBreak(line)) fail("a line break inside the digest line " + Units(line));
  const std::optional<TReadLine> read = ReadDigestLine(line);
  if (!read) fail("md5sum would not read the digest line " + Units(line));
  if (read->Escaped != needsEscape)
    fail(std::string("leading backslash ") + (read->Escaped ? "present" : "missing"));
  if (read->Digest != digest) fail("another digest in " + Units(line));
  if (read->Name != name) fail("read back as " + Units(read->Name));

  if (flags & 1) {
    const String error = ErrorLine(name);
    const String prefix = u"archive-digest: ";
    if (!error.starts_with(prefix) || error.back() != u'\n') fail("not an error line");
    if (HoldsRawBreak(error)) fail("a line break inside the error line " + Units(error));
    const std::optional<String> text =
        Unescaped(error.substr(prefix.size(), error.size() - prefix.size() - 1));
    if (!text) fail("an error line that does not read back: " + Units(error));
    if (*text != name) fail("error line reads back as " + Units(*text));
  }
  Trace(needsEscape ? "a name that needs escaping" : "a plain name");
  return 0;
}
