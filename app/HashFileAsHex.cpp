#include "IdHashMessageDigest.h"
#include "LaunchSequence.h"

String HashFileAsHex(LauncherPlatform& APlatform, const String& AFileName) {
  // Declared in this order so the stream is released before the hasher, on every way out.
  const auto hasher = std::make_unique<TIdHashMessageDigest5>();
  const std::unique_ptr<TStream> stream = APlatform.OpenFile(AFileName);
  return hasher->HashStreamAsHex(*stream);
}
