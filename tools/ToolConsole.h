// What a command-line tool talks to: its two output streams and its standard input.
#pragma once

#include <memory>

#include "Stream.h"
#include "Text.h"

class TToolConsole {
public:
  TToolConsole() = default;
  TToolConsole(const TToolConsole&) = delete;
  TToolConsole& operator=(const TToolConsole&) = delete;
  virtual ~TToolConsole() = default;

  virtual void WriteOut(const String& AText) = 0;
  virtual void WriteErr(const String& AText) = 0;
  // Standard input as a sized stream from its current position; raises EReadError when it
  // cannot be read.
  virtual std::unique_ptr<TStream> OpenStandardInput() = 0;
};

// The process's own standard streams.
std::unique_ptr<TToolConsole> CreateStandardConsole();
