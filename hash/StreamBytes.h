// Moving bytes and text between streams and byte arrays, and rendering bytes as hex.
#pragma once

#include <cstdint>

#include "Bytes.h"
#include "Encoding.h"
#include "Stream.h"
#include "Text.h"

// Reads up to ACount bytes into ABuffer at AOffset in one read of the stream; returns how many
// were delivered. A negative count reads everything from the position to the end; a count of 0
// returns 0 without touching the stream. ABuffer grows, if shorter, to AOffset + ACount bytes.
// A negative offset, or an offset plus count that overflows or lies beyond the largest byte array
// the platform can hold (2 GiB in a 32-bit build), raises EReadError before the stream is read
// and leaves ABuffer as it was.
std::int64_t ReadStreamBytes(TStream& AStream, TBytes& ABuffer, std::int64_t ACount,
                             std::int64_t AOffset = 0);

// The stream's size minus its position, 0 when the position is past the end. A failure to give
// either passes through; a negative size or position raises EStreamError.
std::int64_t RemainingBytes(TStream& AStream);

// Writes all of ABytes to the stream.
void WriteBytesToStream(TStream& AStream, const TBytes& ABytes);

// Writes AText encoded with AEncoding (ASCII when absent) to the stream.
void WriteStringToStream(TStream& AStream, const String& AText, const TEncoding* AEncoding);

// Two uppercase hex digits per byte, high half first, from AIndex on; a negative count means all.
// An index outside the array (negative, at the end or past it) gives an empty text.
String BytesToHex(const TBytes& ABytes, std::int64_t ACount = -1, std::int64_t AIndex = 0);
