#include "FileDigest.h"
#include "IdHashMessageDigest.h"
#include "LaunchSequence.h"
#include "ProgressStream.h"

String HashFileAsHex(LauncherPlatform& APlatform, const String& AFileName) {
  // Declared in this order so that, on every way out, the progress is gone first, then the
  // stream is released, then the hasher.
  const auto hasher = std::make_unique<TIdHashMessageDigest5>();
  const std::unique_ptr<TStream> stream = APlatform.OpenFile(AFileName);
  const std::int64_t total = stream->Size();
  const std::unique_ptr<TCheckProgress> progress = APlatform.BeginCheck(total);
  TProgressStream watched(*stream, *progress, total);
  return HashFileStreamAsHex(*hasher, watched, *stream);
}
