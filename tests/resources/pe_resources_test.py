#!/usr/bin/python3
"""Checks a built launcher executable with readers independent of the build: Debian's pefile for
the header and the resource directory, xmllint for the manifest.

Usage: pe_resources_test.py --machine x86|amd64 LAUNCHER.exe [unittest options and test names]
Exits 77 (skipped) when LAUNCHER.exe has not been built.
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

import pefile

LAUNCHER = None
MACHINE = None

RT_ICON = 3
RT_GROUP_ICON = 14
RT_MANIFEST = 24
LANG_CZECH = 0x0405

ICON_IMAGES = {(size, bits) for size in (16, 32, 48) for bits in (4, 8, 24, 32)}

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"

# Microsoft's published identifiers, oldest first: Windows 7, 8, 8.1, and 10 and 11 (one for both).
SUPPORTED_OS = [
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
]


def load():
    return pefile.PE(LAUNCHER, fast_load=False)


def resource_type(pe, type_id):
    """[(name or id, [(language, bytes)])] of one resource type, empty when there is none."""
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return []
    result = []
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != type_id:
            continue
        for named in entry.directory.entries:
            key = str(named.name) if named.name is not None else named.id
            languages = []
            for leaf in named.directory.entries:
                data = pe.get_data(leaf.data.struct.OffsetToData, leaf.data.struct.Size)
                languages.append((leaf.id, data))
            result.append((key, languages))
    return result


def row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4


class HeaderTest(unittest.TestCase):
    def setUp(self):
        self.pe = load()

    def test_format_and_machine(self):
        magic, machine = {"x86": (0x10B, 0x14C), "amd64": (0x20B, 0x8664)}[MACHINE]
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, magic, "PE32 / PE32+")
        self.assertEqual(self.pe.FILE_HEADER.Machine, machine)

    def test_gui_subsystem_so_no_console_opens(self):
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])

    def test_aslr_and_dep(self):
        flags = self.pe.OPTIONAL_HEADER.DllCharacteristics
        wanted = ["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "IMAGE_DLLCHARACTERISTICS_NX_COMPAT"]
        if MACHINE == "amd64":
            wanted.append("IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA")
        for name in wanted:
            self.assertTrue(flags & pefile.DLL_CHARACTERISTICS[name], name)

    def test_relocations_kept_so_the_image_can_move(self):
        # Without them DYNAMIC_BASE is an empty promise: the loader must keep the preferred base.
        self.assertFalse(self.pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"])
        directory = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
        self.assertGreater(directory.Size, 0)
        self.assertGreater(len(getattr(self.pe, "DIRECTORY_ENTRY_BASERELOC", [])), 0)


class IconGroupTest(unittest.TestCase):
    def setUp(self):
        pe = load()
        self.groups = resource_type(pe, RT_GROUP_ICON)
        self.icons = {key: languages for key, languages in resource_type(pe, RT_ICON)}

    def group(self):
        self.assertEqual(len(self.groups), 1, "exactly one icon group")
        name, languages = self.groups[0]
        self.assertEqual(name, "MAINICON")
        self.assertEqual([language for language, _ in languages], [LANG_CZECH])
        return languages[0][1]

    def members(self):
        data = self.group()
        reserved, kind, count = struct.unpack_from("<HHH", data)
        self.assertEqual((reserved, kind), (0, 1))
        self.assertEqual(len(data), 6 + 14 * count)
        return [struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i) for i in range(count)]

    def test_one_czech_group_named_mainicon(self):
        self.group()

    def test_twelve_members_three_sizes_four_depths(self):
        found = [(width, bits) for width, height, _, _, _, bits, _, _ in self.members()]
        self.assertEqual(len(found), 12)
        self.assertEqual(set(found), ICON_IMAGES)
        for width, height, _, _, planes, _, _, _ in self.members():
            self.assertEqual(width, height)
            self.assertEqual(planes, 1)

    def test_every_member_is_the_image_it_announces(self):
        members = self.members()
        self.assertEqual(sorted(self.icons), sorted(icon_id for *_, icon_id in members), "no stray icons")
        for width, height, colours, _, _, bits, size, icon_id in members:
            with self.subTest(size=width, bits=bits):
                languages = self.icons[icon_id]
                self.assertEqual([language for language, _ in languages], [LANG_CZECH])
                data = languages[0][1]
                self.assertEqual(len(data), size)
                self.assertEqual(colours, 16 if bits == 4 else 0)
                header = struct.unpack_from("<IiiHHIIiiII", data)
                bi_size, bi_width, bi_height, planes, bit_count, compression = header[:6]
                self.assertEqual((bi_size, bi_width, bi_height), (40, width, 2 * height))
                self.assertEqual((planes, bit_count, compression), (1, bits, 0))
                palette = header[9] or (1 << bits if bits <= 8 else 0)
                expected = 40 + 4 * palette + height * (row_bytes(width, bits) + row_bytes(width, 1))
                self.assertEqual(len(data), expected, "header, palette, colour bits and AND mask")


class ManifestTest(unittest.TestCase):
    def setUp(self):
        manifests = resource_type(load(), RT_MANIFEST)
        # One only: a second, default manifest from the toolchain would be an id 1 of its own
        # language, or an id 2 or 3.
        self.assertEqual(len(manifests), 1, "one manifest resource")
        key, languages = manifests[0]
        self.assertEqual(key, 1, "CREATEPROCESS_MANIFEST_RESOURCE_ID")
        self.assertEqual(len(languages), 1, "one language of it")
        self.data = languages[0][1]

    def test_well_formed_utf8_for_xmllint(self):
        with tempfile.NamedTemporaryFile(suffix=".manifest") as copy:
            copy.write(self.data)
            copy.flush()
            result = subprocess.run(["xmllint", "--noout", copy.name], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.data.decode("utf-8")

    def test_declaration_is_utf8_standalone(self):
        declaration = re.match(rb"<\?xml([^?]*)\?>", self.data)
        self.assertIsNotNone(declaration, "starts with the XML declaration, no byte order mark")
        attributes = dict(re.findall(r'(\w+)="([^"]*)"', declaration.group(1).decode()))
        self.assertEqual(attributes, {"version": "1.0", "encoding": "UTF-8", "standalone": "yes"})

    def test_elements_one_by_one(self):
        architecture = {"x86": "X86", "amd64": "amd64"}[MACHINE]
        root = ET.fromstring(self.data)
        name = root.find(ASM_V1 + "assemblyIdentity").get("name", "")
        self.assertRegex(name, r"^[A-Za-z0-9_.-]+$", "an assembly name")
        expected = (
            ASM_V1 + "assembly", {"manifestVersion": "1.0"}, "",
            [
                (ASM_V1 + "assemblyIdentity",
                 {"version": "1.0.0.0", "processorArchitecture": architecture, "name": name, "type": "win32"}, "", []),
                (ASM_V1 + "description", {}, name, []),
                (ASM_V1 + "dependency", {}, "", [
                    (ASM_V1 + "dependentAssembly", {}, "", [
                        (ASM_V1 + "assemblyIdentity",
                         {"type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
                          "processorArchitecture": architecture, "publicKeyToken": "6595b64144ccf1df",
                          "language": "*"}, "", []),
                    ]),
                ]),
                (ASM_V3 + "trustInfo", {}, "", [
                    (ASM_V3 + "security", {}, "", [
                        (ASM_V3 + "requestedPrivileges", {}, "", [
                            (ASM_V3 + "requestedExecutionLevel", {"level": "asInvoker", "uiAccess": "false"}, "", []),
                        ]),
                    ]),
                ]),
                (COMPATIBILITY + "compatibility", {}, "", [
                    (COMPATIBILITY + "application", {}, "", [
                        (COMPATIBILITY + "supportedOS", {"Id": os_id}, "", []) for os_id in SUPPORTED_OS
                    ]),
                ]),
                (ASM_V3 + "application", {}, "", [
                    (ASM_V3 + "windowsSettings", {}, "", [
                        (SETTINGS_2005 + "dpiAware", {}, "true/pm", []),
                        (SETTINGS_2016 + "dpiAwareness", {}, "PerMonitorV2", []),
                    ]),
                ]),
            ],
        )
        self.compare(root, expected, "/")

    def compare(self, element, expected, path):
        tag, attributes, text, children = expected
        path = f"{path}/{tag.split('}')[-1]}"
        self.assertEqual(element.tag, tag, path)
        self.assertEqual(dict(element.attrib), attributes, path)
        self.assertEqual((element.text or "").strip(), text, path)
        self.assertEqual([child.tag for child in element], [child[0] for child in children], path)
        for child, wanted in zip(element, children):
            self.compare(child, wanted, path)


def main():
    global LAUNCHER, MACHINE
    parser = argparse.ArgumentParser()
    parser.add_argument("--machine", choices=("x86", "amd64"), required=True)
    parser.add_argument("launcher")
    args, rest = parser.parse_known_args()
    LAUNCHER, MACHINE = args.launcher, args.machine
    if not os.path.isfile(LAUNCHER):
        print(f"skipped: {LAUNCHER} is not built here", file=sys.stderr)
        return 77
    program = unittest.main(argv=[sys.argv[0], "-v"] + rest, exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
