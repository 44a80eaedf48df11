/*
 * Turns a special file's kind into its enumerator's spelling, with "?" for a value that matches
 * none of them.
 */
#include "SpecialFiles.h"

const char* SpecialKindName(TSpecialKind AKind) {
  switch (AKind) {
  case TSpecialKind::PipeWithoutWriter:
    return "PipeWithoutWriter";
  case TSpecialKind::PipeWithWriter:
    return "PipeWithWriter";
  case TSpecialKind::CharacterDevice:
    return "CharacterDevice";
  case TSpecialKind::BlockDevice:
    return "BlockDevice";
  case TSpecialKind::Socket:
    return "Socket";
  }
  return "?";
}
