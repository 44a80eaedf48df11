// A file's digest as the launcher and archive-digest take it, through the family's own entry
// points.
#pragma once

#include "IdHashMessageDigest.h"
#include "Stream.h"
#include "Text.h"

// The digest of a file from its position. A file is digested by its size: the size asked once,
// then that many bytes. A file that delivers more than its size (the system reports 0 or too
// small a size for procfs and some FUSE and network file systems) is then read again from
// the same position to its end, as a pipe is. AStream is the stream the digest reads: AFile, the
// file's own stream, or a stream over it. A read that failed raises EReadError, its message
// ending with the system's reason that AFile keeps (TReadErrorMemory), never a digest of the
// bytes before it.
String HashFileStreamAsHex(TIdHashMessageDigest4& AHash, TStream& AStream, const TStream& AFile);
