// The run time's top-level failure report: what a failure that escapes the program shows.
#pragma once

#include <cstdint>
#include <functional>

#include "Text.h"

// "Exception <kind> in module <module> at <address>.\r\n<message>[.]\r\n", the address as eight
// uppercase hex digits; "." is added when the message is not empty and does not end with one.
String FormatFailureReport(const String& AClassName, const String& AModuleName,
                           std::uintptr_t AAddress, const String& AMessage);

// Runs AMain and returns its exit code; a failure that escapes it is reported, giving 1.
int RunWithFailureReport(const std::function<int()>& AMain);

// Platform part: the running program's file name without folder, an address relative to the
// start of the module holding it, and the showing of the report.
String ModuleFileName();
std::uintptr_t ModuleRelativeAddress(const void* AAddress);
void ShowFailureReport(const String& AText);
