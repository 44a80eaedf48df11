#include "FileDigest.h"
#include "IdHashMessageDigest.h"
#include "LaunchSequence.h"
#include "ProgressStream.h"
#include "ReadAhead.h"

String HashFileAsHex(LauncherPlatform& APlatform, const String& AFileName) {
  // Declared in this order so that, on every way out, the progress is gone first, then the
  // stream is released, then the hasher.
  const auto hasher = std::make_unique<TIdHashMessageDigest5>();
  // Read by a thread of its own, so that the window answers while a read waits and a cancel
  // never waits for one; the reader keeps the file until its last read returns. The size is
  // asked there too: it may stall as a read does, before the check has begun.
  TReadAheadStream stream(APlatform.OpenFile(AFileName));
  stream.WhileWaiting([&APlatform] {
    if (!APlatform.Waiting()) throw ECheckCancelled(u"The check was cancelled");
  });
  const std::int64_t total = stream.Size();
  const std::unique_ptr<TCheckProgress> progress = APlatform.BeginCheck(total);
  TProgressStream watched(stream, *progress, total);
  stream.WhileWaiting([&watched] { watched.Waiting(); });
  return HashFileStreamAsHex(*hasher, watched, stream);
}
