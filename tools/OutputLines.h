// archive-digest's lines: one file's digest, or one error, always exactly one line.
#pragma once

#include "Text.h"

// A digest line as md5sum writes it, so one line is always one file: a name with a backslash or
// a line break in it gets a backslash before the line, and "\\", "\n" and "\r" in it.
String DigestLine(const String& ADigest, const String& AFile);

// An error line, "archive-digest: " first, escaped as a digest line's name is: a line break in a
// name or a message must not start a line of its own, and two texts never give one line.
String ErrorLine(const String& AText);
