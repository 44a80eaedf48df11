// The launcher's check of the archive, HashFileAsHex as it is (the archive read ahead by a thread
// of its own), over a file that reads badly (MisbehavingStream.h, remembering its failed reads as
// a file stream does) and a progress whose user cancels at a chosen read. Every run must end in
// exactly one way: the cancel once the progress has said so, else the digest of the bytes the file
// delivers (by its size, or to its end when it has more, checked against OpenSSL) or EReadError
// (naming the system's reason when a read failed, not when the file merely ended short). The
// progress figures only move forward and never pass the size the check began with; the progress is
// released before the file, and both on every way out (the file, after a cancel, by the reader once
// its read returns).
//
// Input: flags, cancel, parameters, faults, then the data.
//   flags bit 0: the data repeated past one 256 KiB read (see Tiling); bits 1-2: the size the file
//   announces (true, more, fewer, enormous); bit 3: reads capped at a few bytes in a window.
//   cancel: 0 never, else the number of the progress call that reports the user's cancel.
//   Then the misbehaving file (TMisbehaviour in MisbehavingStream.h): the tiling (with bit 0), how
//   far the size lies (4 bytes, when it does), the read cap (with bit 3: 1 byte cap, 4 bytes window
//   start), the number of faults (1 byte) and each fault (4 bytes offset, 1 byte kind).
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "FuzzInput.h"
#include "LaunchSequence.h"
#include "MisbehavingStream.h"
#include "ProgressStream.h"
#include "ReferenceDigest.h"
#include "SystemError.h"

namespace {

// The file is released on the reader's thread when a cancel leaves it in a read.
std::atomic<int> LiveFiles{0};
int LiveProgresses = 0;

class TFuzzFile final : public TMisbehavingStream, public TReadErrorMemory {
public:
  TFuzzFile(TBytes AData, std::int64_t AAnnouncedSize)
      : TMisbehavingStream(std::move(AData), AAnnouncedSize) {
    ++LiveFiles;
  }
  ~TFuzzFile() override { --LiveFiles; }
  int LastReadError() const override { return LastReadFailed() ? EIO : 0; }
};

// What the progress saw, kept beyond its life.
struct TProgressRecord {
  bool Began = false;
  bool Cancelled = false;
  int Calls = 0;
};

class TFuzzProgress final : public TCheckProgress {
public:
  TFuzzProgress(std::int64_t ATotal, int ACancelAt, TProgressRecord& ARecord)
      : FTotal(ATotal), FCancelAt(ACancelAt), FRecord(ARecord) {
    ++LiveProgresses;
  }
  ~TFuzzProgress() override {
    --LiveProgresses;
    Check(LiveFiles == 1, "the progress outlived the file");
  }

  bool Advance(std::int64_t ADone) override {
    if (ADone < FLast)
      Fail("progress went back from " + std::to_string(FLast) + " to " + std::to_string(ADone));
    if (ADone > FTotal)
      Fail("progress " + std::to_string(ADone) + " past the total " + std::to_string(FTotal));
    FLast = ADone;
    // Once cancelled, it stays so.
    if (++FRecord.Calls == FCancelAt) FRecord.Cancelled = true;
    return !FRecord.Cancelled;
  }

private:
  std::int64_t FTotal;
  int FCancelAt;
  TProgressRecord& FRecord;
  std::int64_t FLast = 0;
};

// Hands out the one file and begins one check; asks and starts nothing.
class TFuzzPlatform final : public LauncherPlatform {
public:
  TFuzzPlatform(std::unique_ptr<TFuzzFile> AFile, int ACancelAt)
      : FFile(std::move(AFile)), FCancelAt(ACancelAt) {}

  bool FileExists(const String&) override { return true; }
  std::unique_ptr<TStream> OpenFile(const String&) override {
    Check(FFile != nullptr, "the file opened twice");
    return std::move(FFile);
  }
  std::unique_ptr<TCheckProgress> BeginCheck(std::int64_t ATotal) override {
    Check(!Record.Began, "a second check began");
    Record.Began = true;
    return std::make_unique<TFuzzProgress>(ATotal, FCancelAt, Record);
  }
  TQuestionAnswer Ask(const String&, const String&) override {
    Fail("a question during the check");
  }
  void ShellRequest(const String&, const String&, const String&, int) override {
    Fail("a shell request during the check");
  }

  TProgressRecord Record;

private:
  std::unique_ptr<TFuzzFile> FFile;
  int FCancelAt;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using TFault = TMisbehavingStream::TFault;
  TFuzzInput input(AData, ASize);
  const std::uint8_t flags = input.Byte();
  const int cancelAt = input.Byte();
  const TMisbehaviour misbehaviour(input,
                                   {(flags & 0x01) != 0, (flags >> 1) & 3, (flags & 0x08) != 0});
  const TBytes& data = misbehaviour.Data();
  const std::int64_t delivered = misbehaviour.Delivered();
  const std::int64_t announced = misbehaviour.Announced();
  auto file = std::make_unique<TFuzzFile>(data, announced);
  misbehaviour.ApplyTo(*file);

  // Read from the start, the first read delivering nothing is at `stop`; it fails when a fault
  // sits there. The size is read first, then one byte more: at the stop the size was all,
  // past it the file is read again to the stop.
  std::int64_t stop = std::min(delivered, file->StallFrom());
  bool failed = false;
  for (const auto& [offset, fault] : file->Faults()) {
    if ((fault == TFault::Error || fault == TFault::ErrorNegative) && offset <= stop) {
      stop = offset;
      failed = true;
      break;
    }
  }
  const bool readError = stop <= announced ? stop < announced || failed : failed;
  const std::int64_t digested = stop <= announced ? announced : stop;

  const std::string call =
      "check of " + std::to_string(delivered) + " bytes announcing " + std::to_string(announced) +
      ", " + std::to_string(misbehaviour.FaultCount()) + " faults, reads capped at " +
      std::to_string(misbehaviour.MaxRead()) + ", cancel at call " + std::to_string(cancelAt) +
      " (first read delivering nothing at " + std::to_string(stop) + (failed ? ", failing)" : ")");
  TFuzzPlatform platform(std::move(file), cancelAt);
  String digest;
  String failure;
  try {
    digest = HashFileAsHex(platform, u"Data\\English.big");
  } catch (const ECheckCancelled&) {
    Check(platform.Record.Cancelled, call + ": ECheckCancelled though nobody cancelled");
    Check(LiveProgresses == 0, call + ": the progress not released after the cancel");
    // A read in progress at the cancel is not waited for: its reader lets the file go after it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (LiveFiles != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    Check(LiveFiles == 0, call + ": the file not released after the cancel");
    Trace(call + ": cancelled at call " + std::to_string(platform.Record.Calls));
    return 0;
  } catch (const EReadError& error) {
    failure = error.Message();
    Check(!failure.empty(), call + ": EReadError without a message");
  } catch (const Exception& error) {
    Fail(call + ": " + ToUtf8(error.ClassName()) +
         " instead of a digest, EReadError or the cancel: " + error.what());
  }
  Check(LiveFiles == 0 && LiveProgresses == 0, call + ": not released");
  Check(!platform.Record.Cancelled, call + ": no cancel though the progress said so");

  if (readError) {
    Check(!failure.empty(), call + ": a digest, not EReadError");
    // The failed read's reason is named; a file that merely ended short has none to name.
    const String reason = u". " + SysErrorMessage(EIO);
    Check(failure.ends_with(reason) == failed, call + ": EReadError " +
                                                   (failed ? "without" : "with") +
                                                   " the system's reason: " + ToUtf8(failure));
    Trace(call + ": EReadError: " + ToUtf8(failure));
    return 0;
  }
  Check(failure.empty(), call + ": EReadError, not the digest of " + std::to_string(digested) +
                             " bytes: " + ToUtf8(failure));
  Trace(call + ": digest of " + std::to_string(digested) + " bytes");
  Check(digest == ReferenceDigestAsHex(TDigestKind::MD5, data.data(), std::size_t(digested)),
        call + ": wrong digest");
  return 0;
}
