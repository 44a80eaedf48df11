// MD4 and MD5 over a stream that reads badly. Every run must end, either with the digest of the
// bytes the rules select (when each of them was delivered, in however short pieces) or with
// EReadError (when one was not): never a hang, a crash, another failure or a wrong digest.
//
// Input: flags, parameters, faults, then the data.
//   flags bit 0: MD4 (0) or MD5 (1); bit 1: text form; bit 2: the overload with start position
//   and size; bit 3: the data repeated past one 256 KiB read (see Tiling); bits 4-5: the size the
//   stream announces (true, more, fewer, enormous); bit 6: reads capped at a few bytes in a window
//   of the stream. Then: where the caller left the stream (4 bytes), start position and size (with
//   bit 2), and the misbehaving stream (TMisbehaviour in MisbehavingStream.h): the tiling (with
//   bit 3), how far the size lies (4 bytes, when it does), the read cap (with bit 6), the number
//   of faults (1 byte) and each fault (4 bytes offset, 1 byte kind).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzInput.h"
#include "IdHashMessageDigest.h"
#include "MisbehavingStream.h"
#include "ReferenceDigest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using TFault = TMisbehavingStream::TFault;
  TFuzzInput input(AData, ASize);
  const std::uint8_t flags = input.Byte();
  const TDigestKind kind = flags & 1 ? TDigestKind::MD5 : TDigestKind::MD4;
  const bool asHex = (flags & 0x02) != 0;
  const bool run = (flags & 0x04) != 0;

  const std::uint32_t initialChoice = input.Word();
  TFuzzInput::TOffset startChoice, sizeChoice;
  if (run) {
    startChoice = input.Offset();
    sizeChoice = input.Offset();
  }
  const TMisbehaviour misbehaviour(input,
                                   {(flags & 0x08) != 0, (flags >> 4) & 3, (flags & 0x40) != 0});
  const TBytes& data = misbehaviour.Data();
  const std::int64_t delivered = misbehaviour.Delivered();
  const std::int64_t announced = misbehaviour.Announced();
  const auto initial = std::int64_t(initialChoice % std::uint64_t(delivered + 80));
  const std::int64_t startPos = run ? startChoice.For(delivered) : -1;
  const std::int64_t size = run ? sizeChoice.For(delivered) : -1;

  TMisbehavingStream stream(data, announced);
  misbehaviour.ApplyTo(stream);
  stream.SetPosition(initial);

  // What the rules select, and whether every byte of it will be delivered.
  const std::int64_t position = startPos >= 0 ? startPos : initial;
  const std::int64_t remaining = std::max<std::int64_t>(announced - position, 0);
  const std::int64_t count = size < 0 ? remaining : std::min(size, remaining);
  const std::int64_t end = position + count;
  bool missing = end > delivered || stream.StallFrom() < end;
  for (const auto& [offset, fault] : stream.Faults()) {
    if ((fault == TFault::Error || fault == TFault::ErrorNegative) && offset >= position &&
        offset < end) {
      missing = true;
    }
  }
  missing = missing && count > 0;

  const TIdHashClass& hashClass = kind == TDigestKind::MD5 ? TIdHashMessageDigest5::ClassType
                                                           : TIdHashMessageDigest4::ClassType;
  const std::unique_ptr<TIdHash> hash = hashClass.Create();
  const std::string call = "HashStream of " + std::to_string(delivered) + " bytes announcing " +
                           std::to_string(announced) + ", at " + std::to_string(initial) +
                           ", start " + std::to_string(startPos) + ", size " +
                           std::to_string(size) + ", " + std::to_string(misbehaviour.FaultCount()) +
                           " faults, reads capped at " + std::to_string(misbehaviour.MaxRead());
  TBytes digest;
  String text;
  try {
    if (asHex) {
      text = run ? hash->HashStreamAsHex(stream, startPos, size) : hash->HashStreamAsHex(stream);
    } else {
      digest = run ? hash->HashStream(stream, startPos, size) : hash->HashStream(stream);
    }
  } catch (const EReadError& failure) {
    Check(missing, call + ": EReadError though every byte was delivered: " + failure.what());
    Check(failure.ClassName() == u"EReadError" && !failure.Message().empty(),
          call + ": EReadError without its name or message");
    Trace(call + ": EReadError: " + failure.what());
    return 0;
  } catch (const Exception& failure) {
    Fail(call + ": " + ToUtf8(failure.ClassName()) +
         " instead of a digest or EReadError: " + failure.what());
  }

  Trace(call + ": digest of " + std::to_string(count) + " bytes");
  Check(!missing, call + ": a digest though a byte was never delivered");
  const std::uint8_t* selected = count == 0 ? data.data() : data.data() + position;
  const bool same = asHex ? text == ReferenceDigestAsHex(kind, selected, std::size_t(count))
                          : digest == ReferenceDigest(kind, selected, std::size_t(count));
  Check(same, call + ": wrong digest");
  Check(stream.Position() == end, call + ": left the stream at " +
                                      std::to_string(stream.Position()) + ", not at " +
                                      std::to_string(end));
  return 0;
}
