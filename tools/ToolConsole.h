// What a command-line tool talks to: its two output streams and its standard input, and how it
// opens the files it is given.
#pragma once

#include <memory>

#include "Stream.h"
#include "Text.h"

// An input to digest: a file, read in place from its position by its size, or a pipe (or a
// terminal), which has no size and is read to its end through a fixed-size buffer. An unsized
// stream raises EReadError on a read error, so a read that delivers nothing is its end.
struct TToolInput {
  std::unique_ptr<TStream> Stream;
  bool Sized = true;
};

class TToolConsole {
public:
  TToolConsole() = default;
  TToolConsole(const TToolConsole&) = delete;
  TToolConsole& operator=(const TToolConsole&) = delete;
  virtual ~TToolConsole() = default;

  // Each writes all of AText at once or raises EWriteError whose message is the system's reason
  // (a full disk, a closed standard output).
  virtual void WriteOut(const String& AText) = 0;
  virtual void WriteErr(const String& AText) = 0;
  // Flushes and closes standard output, after the last WriteOut; raises EWriteError when what
  // was written may not have arrived.
  virtual void CloseOut() = 0;
  // Standard input from its current position: sized when it is a file, unsized otherwise; raises
  // EReadError when it cannot be read. On Linux a file is read under a lease on an open of its
  // own, as a named file is (one open for writing elsewhere raises EFOpenError "Cannot open
  // standard input. <reason>"), or, where it cannot be opened again, without one.
  virtual TToolInput OpenStandardInput() = 0;
};

// The process's own standard streams.
std::unique_ptr<TToolConsole> CreateStandardConsole();

// A file named on the command line. A file is opened as the launcher opens the archive
// (TFileStream, sized); a pipe (a named pipe, "<(...)" in the shell) is read to its end, and its
// open waits for a writer as any reader's does. A device, a socket or a folder raises
// EFOpenError naming the file and what it is.
TToolInput OpenToolInput(const String& AFileName);
