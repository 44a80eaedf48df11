// The general utilities and the memory stream with fuzzer-chosen offsets, counts, indexes and
// positions across the whole 64-bit range, each result checked against a model of the rules:
//   TMemoryStream: Seek to any position from 0 to 2^63 - 1 (past the end too); one below 0 or
//     beyond the limit raises EStreamError and keeps the position. Write at the position, a gap
//     past the end filled with zeros; an end that overflows or lies beyond the largest byte array
//     raises EWriteError and changes nothing. Read delivers the smaller of the count and what
//     lies after the position.
//   ReadStreamBytes(stream, buffer, count, offset): a negative offset, or an offset plus count
//     that overflows or lies beyond the largest byte array, raises EReadError and touches neither
//     buffer nor stream; a negative count means size minus position (0 when past the end); a
//     count of 0 returns 0 without touching either; otherwise the buffer grows (never shrinks) to
//     offset plus count and one read of count bytes goes into it at the offset.
//   BytesToHex(bytes, count, index): an index outside the array gives ""; otherwise the smaller
//     of count (all when negative) and what lies from the index, two uppercase digits per byte.
// Anything else (another failure, a wrong result, a crash, a sanitizer report) is a finding.
// Calls that the rules allow but that would need more than 1 MiB of memory are skipped, not made:
// the memory would be the utilities' to take, and the fuzzer's limit is 64 MiB.
//
// Input: a list of operations, each an opcode byte followed by its values; each value is a kind
// byte and, for some kinds, 1 or 8 more bytes (see Value below).
//   (opcode bits 0-2) % 5: 0 Seek(value, origin byte), 1 Write(value), 2 Read(value),
//               3 ReadStreamBytes(count value, offset value), 4 BytesToHex(count value,
//               index value, of the buffer (bit 3 of the opcode clear) or the stream's memory).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "Exceptions.h"
#include "FuzzInput.h"
#include "MemoryStream.h"
#include "ReferenceDigest.h"
#include "StreamBytes.h"

namespace {

constexpr std::int64_t Max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Min64 = std::numeric_limits<std::int64_t>::min();
// Larger allocations are the utilities' to make, not the fuzzer's to pay for.
constexpr std::int64_t MemoryCap = 1 << 20;
constexpr std::size_t ScratchSize = 4096;
constexpr int MaxOperations = 64;

const std::int64_t Largest = std::int64_t(std::min<std::uint64_t>(TBytes().max_size(), Max64));

// A value where the rules change, or any: raw, small, near the limits, near the state's own
// numbers, near 2^32 (where a 32-bit size type cuts), near the largest array.
std::int64_t Value(TFuzzInput& AInput, std::int64_t ANear) {
  const std::uint8_t kind = AInput.Byte();
  const auto small = [&] { return std::int64_t(AInput.Byte()) - 128; };
  const auto wrapping = [](std::int64_t ABase, std::int64_t ADelta) {
    return std::int64_t(std::uint64_t(ABase) + std::uint64_t(ADelta));
  };
  switch (kind % 8) {
  case 0:
    return AInput.Int64();
  case 1:
    return small();
  case 2:
    return wrapping(Max64, small());
  case 3:
    return wrapping(Min64, small());
  case 4:
    return wrapping(ANear, small());
  case 5:
    return wrapping(std::int64_t(1) << 32, small());
  case 6:
    return wrapping(Largest, small());
  default:
    return std::int64_t(AInput.Byte());
  }
}

std::string N(std::int64_t AValue) { return std::to_string(AValue); }

// The model of the stream: its bytes and its position.
struct TModel {
  TBytes Data;
  std::int64_t Position = 0;
  TBytes Buffer;
};

void CheckStream(TMemoryStream& AStream, const TModel& AModel, const std::string& AWhat) {
  Check(AStream.Memory() == AModel.Data, AWhat + ": the stream's bytes differ from the model");
  Check(AStream.Size() == std::int64_t(AModel.Data.size()), AWhat + ": wrong size");
  Check(AStream.Position() == AModel.Position,
        AWhat + ": position " + N(AStream.Position()) + ", expected " + N(AModel.Position));
}

void SeekCase(TFuzzInput& AInput, TMemoryStream& AStream, TModel& AModel) {
  const std::uint8_t originChoice = AInput.Byte() % 3;
  const auto origin = TSeekOrigin(originChoice);
  const std::int64_t base = originChoice == 0   ? 0
                            : originChoice == 1 ? AModel.Position
                                                : std::int64_t(AModel.Data.size());
  const std::int64_t offset = Value(AInput, -base);
  const std::string what =
      "Seek(" + N(offset) + ", origin " + N(originChoice) + ") from " + N(AModel.Position);
  Trace(what);
  // In 128 bits the model cannot overflow.
  const __int128 wanted = __int128(base) + offset;
  const bool valid = wanted >= 0 && wanted <= Max64;
  try {
    const std::int64_t result = AStream.Seek(offset, origin);
    Check(valid, what + ": no failure");
    Check(result == std::int64_t(wanted), what + ": returned " + N(result));
    AModel.Position = result;
  } catch (const EStreamError& failure) {
    Check(!valid, what + ": " + failure.what());
    Check(failure.ClassName() == u"EStreamError", what + ": raised another kind");
  }
  CheckStream(AStream, AModel, what);
}

void WriteCase(TFuzzInput& AInput, TMemoryStream& AStream, TModel& AModel, const TBytes& AScratch) {
  const std::int64_t count = Value(AInput, std::int64_t(AScratch.size()));
  const std::string what = "Write(" + N(count) + ") at " + N(AModel.Position);
  Trace(what);
  const __int128 end = __int128(AModel.Position) + count;
  const bool refused = count > 0 && end > Largest;
  if (!refused && count > 0 && (count > std::int64_t(AScratch.size()) || end > MemoryCap)) return;
  try {
    const std::int64_t written = AStream.Write(AScratch.data(), count);
    Check(!refused, what + ": no failure");
    if (count <= 0) {
      Check(written == 0, what + ": wrote " + N(written));
    } else {
      Check(written == count, what + ": wrote " + N(written));
      if (std::int64_t(AModel.Data.size()) < std::int64_t(end))
        AModel.Data.resize(std::size_t(end));
      std::copy_n(AScratch.begin(), std::size_t(count),
                  AModel.Data.begin() + std::ptrdiff_t(AModel.Position));
      AModel.Position = std::int64_t(end);
    }
  } catch (const EWriteError& failure) {
    Check(refused, what + ": " + failure.what());
  }
  CheckStream(AStream, AModel, what);
}

void ReadCase(TFuzzInput& AInput, TMemoryStream& AStream, TModel& AModel) {
  const std::int64_t count = Value(AInput, 16);
  const std::string what = "Read(" + N(count) + ") at " + N(AModel.Position);
  Trace(what);
  const std::int64_t available = std::int64_t(AModel.Data.size()) - AModel.Position;
  const std::int64_t expected = std::max<std::int64_t>(std::min(count, available), 0);
  if (expected > std::int64_t(ScratchSize)) return;
  TBytes into(ScratchSize, 0xEE);
  const std::int64_t delivered = AStream.Read(into.data(), count);
  Check(delivered == expected, what + ": delivered " + N(delivered) + ", expected " + N(expected));
  Check(std::equal(into.begin(), into.begin() + std::ptrdiff_t(expected),
                   AModel.Data.begin() + std::ptrdiff_t(expected > 0 ? AModel.Position : 0)),
        what + ": wrong bytes");
  Check(std::all_of(into.begin() + std::ptrdiff_t(expected), into.end(),
                    [](std::uint8_t b) { return b == 0xEE; }),
        what + ": wrote past what it delivered");
  AModel.Position += expected;
  CheckStream(AStream, AModel, what);
}

void ReadStreamBytesCase(TFuzzInput& AInput, TMemoryStream& AStream, TModel& AModel,
                         TBytes& ABuffer) {
  const std::int64_t count = Value(AInput, std::int64_t(AModel.Data.size()) - AModel.Position);
  const std::int64_t offset = Value(AInput, std::int64_t(ABuffer.size()));
  const std::string what = "ReadStreamBytes(count " + N(count) + ", offset " + N(offset) + ") at " +
                           N(AModel.Position) + " of " + N(std::int64_t(AModel.Data.size())) +
                           ", buffer of " + N(std::int64_t(ABuffer.size()));
  Trace(what);
  const std::int64_t effective =
      count < 0 ? std::max<std::int64_t>(std::int64_t(AModel.Data.size()) - AModel.Position, 0)
                : count;
  const __int128 end = __int128(offset) + effective;
  const bool refused = offset < 0 || (effective > 0 && end > Largest);
  if (!refused && effective > 0 && end > MemoryCap) return;
  const TBytes before = ABuffer;
  try {
    const std::int64_t delivered = ReadStreamBytes(AStream, ABuffer, count, offset);
    Check(!refused, what + ": no failure");
    if (effective <= 0) {
      Check(delivered == 0, what + ": returned " + N(delivered));
      Check(ABuffer == before, what + ": touched the buffer");
    } else {
      const std::int64_t available = std::int64_t(AModel.Data.size()) - AModel.Position;
      const std::int64_t expected = std::max<std::int64_t>(std::min(effective, available), 0);
      Check(delivered == expected,
            what + ": delivered " + N(delivered) + ", expected " + N(expected));
      TBytes model = before;
      if (std::int64_t(model.size()) < std::int64_t(end)) model.resize(std::size_t(end));
      if (expected > 0) {
        std::copy_n(AModel.Data.begin() + std::ptrdiff_t(AModel.Position), std::size_t(expected),
                    model.begin() + std::ptrdiff_t(offset));
      }
      Check(ABuffer == model, what + ": the buffer differs from the model");
      AModel.Position += expected;
    }
  } catch (const EReadError& failure) {
    Check(refused, what + ": " + failure.what());
    Check(ABuffer == before, what + ": a refused read touched the buffer");
  }
  CheckStream(AStream, AModel, what);
}

void BytesToHexCase(TFuzzInput& AInput, const TBytes& ABytes) {
  const auto length = std::int64_t(ABytes.size());
  const std::int64_t count = Value(AInput, length);
  const std::int64_t index = Value(AInput, length);
  const std::string what =
      "BytesToHex(" + N(length) + " bytes, count " + N(count) + ", index " + N(index) + ")";
  Trace(what);
  std::string expected;
  if (index >= 0 && index < length) {
    const std::int64_t available = length - index;
    const std::int64_t n = count < 0 ? available : std::min(count, available);
    for (std::int64_t i = index; i < index + n; ++i) {
      static constexpr char Digits[] = "0123456789ABCDEF";
      expected += Digits[ABytes[std::size_t(i)] >> 4];
      expected += Digits[ABytes[std::size_t(i)] & 15];
    }
  }
  Check(ToUtf8(BytesToHex(ABytes, count, index)) == expected, what + ": wrong text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  TFuzzInput input(AData, ASize);
  TBytes scratch(ScratchSize);
  for (std::size_t i = 0; i < scratch.size(); ++i)
    scratch[i] = std::uint8_t(i * 7 + 3);

  TMemoryStream stream;
  TModel model;
  TBytes buffer;
  for (int operation = 0; operation < MaxOperations && !input.AtEnd(); ++operation) {
    const std::uint8_t opcode = input.Byte();
    switch ((opcode & 7) % 5) {
    case 0:
      SeekCase(input, stream, model);
      break;
    case 1:
      WriteCase(input, stream, model, scratch);
      break;
    case 2:
      ReadCase(input, stream, model);
      break;
    case 3:
      ReadStreamBytesCase(input, stream, model, buffer);
      break;
    default:
      BytesToHexCase(input, (opcode & 8) != 0 ? stream.Memory() : buffer);
      break;
    }
  }
  return 0;
}
