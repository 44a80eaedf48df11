// Text encodings: UTF-16 text to bytes and back.
#pragma once

#include <string_view>

#include "Bytes.h"
#include "Text.h"

class TEncoding {
public:
  virtual ~TEncoding() = default;
  virtual TBytes GetBytes(std::u16string_view AText) const = 0;
  virtual String GetString(const TBytes& ABytes) const = 0;

  // 7-bit ASCII: every character outside it becomes "?".
  static const TEncoding& ASCII();
  // UTF-8: an unpaired surrogate becomes U+FFFD; so does a malformed sequence on decoding.
  static const TEncoding& UTF8();
};
