// Moving bytes and text between streams and byte arrays, and rendering bytes as hex.
#pragma once

#include <cstdint>

#include "Bytes.h"
#include "Encoding.h"
#include "Stream.h"
#include "Text.h"

// Reads up to ACount bytes into Abuffer at AOffset in one read of the stream; returns how many
// were delivered. A negative count reads everything from the position to the end; a count of 0
// returns 0 without touching the stream. ABuffer grows, if shorter, to AOffset + ACount bytes.
std::int64_t ReadStreamBytes(TStream& AStream, TBytes& ABuffer, std::int64_t ACount,
                             std::int64_t AOffset = 0);

// Writes all of ABytes to the stream.
void WriteBytesToStream(TStream& AStream, const TBytes& ABytes);

// Writes AText encoded with AEncoding (ASCII when absent) to the stream.
void WriteStringToStream(TStream& AStream, const String& AText, const TEncoding* AEncoding);

// Two uppercase hex digits per byte, high half first, from AIndex on; a negative count means all.
String BytesToHex(const TBytes& ABytes, std::int64_t ACount = -1, std::int64_t AIndex = 0);
