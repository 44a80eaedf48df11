#include "Exceptions.h"

// Not inlined, so the return address is the place that raised the failure.
__attribute__((noinline)) Exception::Exception(String AMessage)
    : FMessage(std::move(AMessage)), FNarrow(ToUtf8(FMessage)),
      FAddress(__builtin_extract_return_addr(__builtin_return_address(0))) {}
