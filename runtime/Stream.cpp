/*
 * Builds size, full writes and read-error texts on the virtual calls that each stream supplies.
 */
#include "Stream.h"

#include "Exceptions.h"
#include "SystemError.h"

std::int64_t TStream::Size() {
  // Moves the stream to its end and back, so nothing else may use its position meanwhile.
  const std::int64_t position = Position();
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::WriteBuffer(const void* ABuffer, std::int64_t ACount) {
  if (ACount > 0 && Write(ABuffer, ACount) != ACount) throw EWriteError(u"Stream write error");
}

String LastReadErrorText(const TStream& AStream) {
  const auto* memory = dynamic_cast<const TReadErrorMemory*>(&AStream);
  return memory && memory->LastReadError() != 0 ? SysErrorMessage(memory->LastReadError()) : u"";
}
