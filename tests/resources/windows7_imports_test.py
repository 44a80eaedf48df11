#!/usr/bin/python3
"""Checks that a built 32-bit Windows executable loads on Windows 7 SP1, read from the file with
Debian's pefile (no Wine): every function it imports is in the table of what Windows 7 SP1 has
(tests/resources/windows7-imports.txt), and its header asks for no later Windows.

Usage: windows7_imports_test.py --table windows7-imports.txt [--machine x86] EXE...
Prints the imports of each file. Exits 1 on any import not in the table (naming it), 77 (skipped)
when an EXE has not been built.
"""

import argparse
import os
import sys

import pefile

# Functions that MinGW-w64's run time or a Windows API use might bring in, and that Windows 7 SP1
# does not have (or has only through an update): named with their first version in the message,
# and refused in the table too, so that nobody "fixes" a failure by listing one of them.
NOT_ON_WINDOWS_7 = {
    "GetSystemTimePreciseAsFileTime": "Windows 8",
    "GetCurrentThreadStackLimits": "Windows 8",
    "CreateFile2": "Windows 8",
    "CopyFile2": "Windows 8",
    "GetOverlappedResultEx": "Windows 8",
    "PrefetchVirtualMemory": "Windows 8",
    "GetThreadInformation": "Windows 8",
    "SetThreadInformation": "Windows 8",
    "GetProcessMitigationPolicy": "Windows 8",
    "SetProcessMitigationPolicy": "Windows 8",
    "WaitOnAddress": "Windows 8",
    "WakeByAddressSingle": "Windows 8",
    "WakeByAddressAll": "Windows 8",
    "InitializeSynchronizationBarrier": "Windows 8",
    "EnterSynchronizationBarrier": "Windows 8",
    "DeleteSynchronizationBarrier": "Windows 8",
    "GetFirmwareType": "Windows 8",
    "GetCurrentPackageFullName": "Windows 8",
    "GetPackageFullName": "Windows 8",
    "CreateFileMappingFromApp": "Windows 8",
    "SetDefaultDllDirectories": "Windows 8 (Windows 7 only with update KB2533623)",
    "AddDllDirectory": "Windows 8 (Windows 7 only with update KB2533623)",
    "RemoveDllDirectory": "Windows 8 (Windows 7 only with update KB2533623)",
    "SetProcessDpiAwareness": "Windows 8.1",
    "GetDpiForMonitor": "Windows 8.1",
    "GetDpiForWindow": "Windows 10 1607",
    "GetDpiForSystem": "Windows 10 1607",
    "GetSystemMetricsForDpi": "Windows 10 1607",
    "AdjustWindowRectExForDpi": "Windows 10 1607",
    "EnableNonClientDpiScaling": "Windows 10 1607",
    "SetThreadDpiAwarenessContext": "Windows 10 1607",
    "SetProcessDpiAwarenessContext": "Windows 10 1703",
    "SetThreadDescription": "Windows 10 1607",
    "GetThreadDescription": "Windows 10 1607",
    "VirtualAlloc2": "Windows 10 1803",
    "MapViewOfFile3": "Windows 10 1803",
    "GetTempPath2W": "Windows 11",
    "GetTempPath2A": "Windows 11",
}

MACHINES = {"x86": 0x14C, "amd64": 0x8664}
WINDOWS_7 = (6, 1)


def read_table(path):
    """{(lowercase DLL, function)} of the table; errors for lines that are not DLL!Function or
    that name what Windows 7 does not have."""
    table, errors = set(), []
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            entry = line.split("#", 1)[0].strip()
            if not entry:
                continue
            dll, sep, function = entry.partition("!")
            if not sep or not dll or not function or " " in entry:
                errors.append(f"{path}:{number}: not DLL!Function: {line.rstrip()}")
                continue
            if function in NOT_ON_WINDOWS_7:
                errors.append(f"{path}:{number}: {entry} is not on Windows 7 SP1 "
                              f"({NOT_ON_WINDOWS_7[function]})")
            table.add((dll.lower(), function))
    return table, errors


def imports_of(pe):
    """[(DLL, function or '#ordinal', how)] of the import and delay-import directories."""
    result = []
    for attribute, how in (("DIRECTORY_ENTRY_IMPORT", "import"),
                           ("DIRECTORY_ENTRY_DELAY_IMPORT", "delay-load import")):
        for entry in getattr(pe, attribute, []):
            dll = entry.dll.decode("ascii")
            for symbol in entry.imports:
                name = symbol.name.decode("ascii") if symbol.name else f"#{symbol.ordinal}"
                result.append((dll, name, how))
    return result


def check(path, machine, table):
    """Failure messages for one executable; prints what it imports."""
    failures = []
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"],
    ])
    if pe.FILE_HEADER.Machine != MACHINES[machine]:
        failures.append(f"machine {pe.FILE_HEADER.Machine:#x}, wanted {machine}")

    # The loader of Windows 7 (6.1) refuses an image that asks for a later subsystem version.
    header = pe.OPTIONAL_HEADER
    for what, version in (
            ("subsystem version", (header.MajorSubsystemVersion, header.MinorSubsystemVersion)),
            ("operating system version",
             (header.MajorOperatingSystemVersion, header.MinorOperatingSystemVersion))):
        print(f"{path}: {what} {version[0]}.{version[1]}")
        if version > WINDOWS_7:
            failures.append(f"the header's {what} {version[0]}.{version[1]} is later than "
                            "Windows 7 (6.1)")

    imports = imports_of(pe)
    dlls = sorted({dll for dll, _, _ in imports}, key=str.lower)
    print(f"{path}: {len(imports)} imports from {', '.join(dlls)}")
    for dll, name, how in sorted(imports, key=lambda i: (i[0].lower(), i[1])):
        listed = (dll.lower(), name) in table
        print(f"  {dll}!{name}{'' if how == 'import' else ' (' + how + ')'}"
              f"{'' if listed else '   <- NOT IN THE TABLE'}")
        if listed:
            continue
        why = "not in the Windows 7 SP1 table"
        if name in NOT_ON_WINDOWS_7:
            why = f"not on Windows 7 SP1: {NOT_ON_WINDOWS_7[name]}"
        elif dll.lower().startswith("api-ms-win-") or dll.lower() == "ucrtbase.dll":
            why = "the Universal CRT: on Windows 7 only with update KB2999226"
        failures.append(f"{how} {dll}!{name}: {why}")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--table", required=True)
    parser.add_argument("--machine", choices=sorted(MACHINES), default="x86")
    parser.add_argument("executables", nargs="+")
    args = parser.parse_args()

    table, failures = read_table(args.table)
    missing = [path for path in args.executables if not os.path.isfile(path)]
    if missing:
        print(f"skipped: not built here: {' '.join(missing)}", file=sys.stderr)
        return 77
    for path in args.executables:
        failures += [f"{path}: {failure}" for failure in check(path, args.machine, table)]
    if failures:
        print("\nFAIL:", file=sys.stderr)
        for failure in failures:
            print(f"  {failure}", file=sys.stderr)
        print(f"An import that Windows 7 SP1 has (check its documentation) goes into "
              f"{args.table}; one that it lacks must leave the build.", file=sys.stderr)
        return 1
    print(f"PASS: every import of {len(args.executables)} file(s) is on Windows 7 SP1")
    return 0


if __name__ == "__main__":
    sys.exit(main())
