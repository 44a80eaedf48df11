#include "Text.h"

#include "Encoding.h"

std::string ToUtf8(std::u16string_view AText) {
  const TBytes bytes = TEncoding::UTF8().GetBytes(AText);
  return {bytes.begin(), bytes.end()};
}

String FromUtf8(std::string_view AText) {
  return TEncoding::UTF8().GetString(TBytes(AText.begin(), AText.end()));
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
