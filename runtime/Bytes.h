// The run time's byte array: counted, zero-based, growable.
#pragma once

#include <cstdint>
#include <vector>

using TBytes = std::vector<std::uint8_t>;
