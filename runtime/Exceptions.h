// Failure kinds. Each knows its own class name, which the failure report prints,
// and the code address it was raised from.
#pragma once

#include <exception>
#include <string>

#include "Text.h"

class Exception : public std::exception {
public:
  explicit Exception(String AMessage);

  const String& Message() const noexcept { return FMessage; }
  virtual String ClassName() const { return u"Exception"; }
  // Where in the program the failure was raised.
  const void* Address() const noexcept { return FAddress; }
  const char* what() const noexcept override { return FNarrow.c_str(); }

private:
  String FMessage;
  std::string FNarrow;
  const void* FAddress;
};

#define ZORX_FAILURE_KIND(Name, Base)                                                              \
  class Name : public Base {                                                                       \
  public:                                                                                          \
    using Base::Base;                                                                              \
    String ClassName() const override { return u## #Name; }                                        \
  }

ZORX_FAILURE_KIND(EStreamError, Exception);
ZORX_FAILURE_KIND(EFileStreamError, EStreamError);
ZORX_FAILURE_KIND(EFOpenError, EFileStreamError);
ZORX_FAILURE_KIND(EReadError, EStreamError);
ZORX_FAILURE_KIND(EWriteError, EStreamError);
