// The members of the family under test, reached through their class references, and the
// column of the expected-digest tables that belongs to each.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "IdHashMessageDigest.h"

// The expected digests of one input, uppercase hex.
struct TDigests {
  std::u16string_view Md5;
  std::u16string_view Md4;
};

struct TAlgorithm {
  const char* Name;
  const TIdHashClass* Class;
  std::u16string_view TDigests::*Column;

  std::u16string_view Of(const TDigests& ADigests) const { return ADigests.*Column; }
};

// Shown in test names.
inline void PrintTo(const TAlgorithm& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

inline const TAlgorithm Algorithms[] = {
    {"MD5", &TIdHashMessageDigest5::ClassType, &TDigests::Md5},
    {"MD4", &TIdHashMessageDigest4::ClassType, &TDigests::Md4},
};

inline std::string AlgorithmName(const testing::TestParamInfo<TAlgorithm>& AInfo) {
  return AInfo.param.Name;
}
