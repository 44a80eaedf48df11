// The digest of the supported archive release, given by the build.
#pragma once

#include <string_view>

#define ZORX_WIDEN2(x) u##x
#define ZORX_WIDEN(x) ZORX_WIDEN2(x)

inline constexpr std::u16string_view ExpectedDataDigest = ZORX_WIDEN(ZORX_EXPECTED_DATA_DIGEST);
