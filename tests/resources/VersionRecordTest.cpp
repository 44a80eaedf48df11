// Reads a launcher executable's version record through the Windows version API, as Explorer's
// properties page does. Usage: VersionRecordTest.exe LAUNCHER.exe [gtest options]
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "VersionTexts.h"

namespace {

// Set once by wmain before the tests run; the suite's setup and the expected names depend on it.
std::wstring LauncherPath;

// The file name the record must claim: the launcher's own.
std::wstring FileName() {
  const auto slash = LauncherPath.find_last_of(L"\\/");
  return slash == std::wstring::npos ? LauncherPath : LauncherPath.substr(slash + 1);
}

std::wstring BaseName() {
  const std::wstring name = FileName();
  // Cuts at the last dot only: "a.b.exe" gives "a.b". Without a dot the whole name is kept.
  return name.substr(0, name.find_last_of(L'.'));
}

// One node of the raw VS_VERSIONINFO tree: wLength, wValueLength, wType, key, value, children,
// each part starting on a 4-byte boundary.
struct TVersionNode {
  // FValue points into the buffer that was parsed, so a node must not outlive that buffer or a
  // change to it. Key and children are the node's own.
  std::wstring FKey;
  const std::uint8_t* FValue = nullptr;
  std::size_t FValueBytes = 0;
  bool FText = false;
  std::vector<TVersionNode> FChildren;
};

// Rounds up to a multiple of 4: 37 becomes 40, and 40 stays 40.
std::size_t Align4(std::size_t AOffset) { return (AOffset + 3) & ~std::size_t{3}; }

// Copies the bytes, so AData need not be aligned for a 16-bit read.
std::uint16_t Word(const std::uint8_t* AData) {
  std::uint16_t value;
  std::memcpy(&value, AData, sizeof value);
  return value;
}

// Parses the node at AData and, by recursion, its children. ASize is what remains of the parent,
// so a child whose length reaches beyond it throws instead of being read. AData must itself lie on
// a 4-byte boundary of the record, because alignment is computed from the node's start.
TVersionNode ReadNode(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize < 6) throw std::runtime_error("version node header runs past its parent");
  const std::size_t length = Word(AData);
  const std::size_t valueLength = Word(AData + 2);
  if (length < 6 || length > ASize) throw std::runtime_error("version node length out of range");

  TVersionNode node;
  node.FText = Word(AData + 4) == 1;
  std::size_t offset = 6;
  for (;; offset += 2) {
    if (offset + 2 > length) throw std::runtime_error("version node key is not terminated");
    const wchar_t c = static_cast<wchar_t>(Word(AData + offset));
    if (c == 0) break;
    node.FKey += c;
  }
  // Steps over the terminator to the value. For "VS_VERSION_INFO" the 15 characters end at 6 + 30
  // = 36, the null at 38, and the value starts at 40.
  offset = Align4(offset + 2);
  // Text values count characters, binary ones bytes.
  node.FValueBytes = node.FText ? valueLength * 2 : valueLength;
  if (offset + node.FValueBytes > length) throw std::runtime_error("version value runs past node");
  node.FValue = AData + offset;
  offset = Align4(offset + node.FValueBytes);
  while (offset < length) {
    // The child has been checked to be at least 6 bytes long when this returns, so the step below
    // moves forward and the loop ends. The step is rounded up because a child's length leaves out
    // the padding after it.
    node.FChildren.push_back(ReadNode(AData + offset, length - offset));
    offset = Align4(offset + Word(AData + offset));
  }
  return node;
}

std::wstring TextOf(const TVersionNode& ANode) {
  std::wstring text(reinterpret_cast<const wchar_t*>(ANode.FValue), ANode.FValueBytes / 2);
  // The stored length may or may not count the terminating null.
  if (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

class VersionRecord : public testing::Test {
protected:
  // Loads the record once for all tests of the suite. If no size comes back, the assertion leaves
  // this function with FData still empty, which SetUp then catches in each test.
  static void SetUpTestSuite() {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(LauncherPath.c_str(), &handle);
    ASSERT_NE(size, 0u) << "no version record, error " << GetLastError();
    FData.assign(size, 0);
    ASSERT_TRUE(GetFileVersionInfoW(LauncherPath.c_str(), 0, size, FData.data()));
  }

  void SetUp() override { ASSERT_FALSE(FData.empty()) << "the version record could not be read"; }

  static std::vector<std::uint8_t> FData;

  // The result points into FData and is not a copy. The unit of the length depends on the block:
  // bytes for the fixed part and the translation, characters for a string. A block that is not
  // found gives a null pointer and 0.
  template <typename T> static std::pair<const T*, UINT> Query(const wchar_t* ASubBlock) {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(FData.data(), ASubBlock, &value, &length)) return {nullptr, 0};
    return {static_cast<const T*>(value), length};
  }

  static TVersionNode Root() { return ReadNode(FData.data(), FData.size()); }
};

std::vector<std::uint8_t> VersionRecord::FData;

TEST_F(VersionRecord, FixedPartIsVersion1000ForA32BitWindowsApplication) {
  const auto [info, length] = Query<VS_FIXEDFILEINFO>(L"\\");
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
  // Each half holds two 16-bit parts, high one first: 0x00010000 is 1.0, and with a low half of 0
  // the version is 1.0.0.0.
  EXPECT_EQ(info->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(info->dwFileVersionLS, 0u);
  EXPECT_EQ(info->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(info->dwProductVersionLS, 0u);
  EXPECT_EQ(info->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(info->dwFileFlags, 0u);
  EXPECT_EQ(info->dwFileOS, 0x4u);
  EXPECT_EQ(info->dwFileType, 0x1u);
  EXPECT_EQ(info->dwFileSubtype, 0u);
  EXPECT_EQ(info->dwFileDateMS, 0u);
  EXPECT_EQ(info->dwFileDateLS, 0u);
}

TEST_F(VersionRecord, TranslationIsCzechInCodePage1250Only) {
  const auto [pairs, length] = Query<WORD>(L"\\VarFileInfo\\Translation");
  ASSERT_NE(pairs, nullptr);
  // Four bytes are exactly one language and code page pair, so a second translation would fail
  // here.
  ASSERT_EQ(length, 2 * sizeof(WORD));
  EXPECT_EQ(pairs[0], 0x0405);
  // 0x04E2 is 1250 in decimal.
  EXPECT_EQ(pairs[1], 0x04E2);
}

struct TExpectedString {
  const wchar_t* FKey;
  std::wstring FValue;
};

// The order matters: the table test compares keys in this sequence. Two values come from the
// launcher's path, so a renamed executable no longer matches its record. The macros must be string
// literals, since the empty wide literal before each is joined to it to make it wide.
std::vector<TExpectedString> ExpectedStrings() {
  return {
      {L"CompanyName", L"" ZORX_COMPANY_NAME},
      {L"FileDescription", L"" ZORX_FILE_DESCRIPTION},
      {L"FileVersion", L"1.0.0.0"},
      {L"InternalName", BaseName()},
      {L"LegalCopyright", L"" ZORX_LEGAL_COPYRIGHT},
      {L"LegalTrademarks", L"" ZORX_LEGAL_TRADEMARKS},
      {L"OriginalFilename", FileName()},
      {L"ProductName", L"" ZORX_PRODUCT_NAME},
      {L"ProductVersion", L"1.0.0.0"},
      {L"Comments", L""},
  };
}

// The order is only visible in the raw tree; the API looks strings up by name.
TEST_F(VersionRecord, OneCzechStringTableWithEveryKeyInOrder) {
  // Must stay alive to the end of the test, as strings and table refer into it.
  const TVersionNode root = Root();
  EXPECT_EQ(root.FKey, L"VS_VERSION_INFO");
  std::vector<std::wstring> blocks;
  const TVersionNode* strings = nullptr;
  for (const TVersionNode& child : root.FChildren) {
    blocks.push_back(child.FKey);
    if (child.FKey == L"StringFileInfo") strings = &child;
  }
  EXPECT_EQ(blocks, (std::vector<std::wstring>{L"StringFileInfo", L"VarFileInfo"}));
  ASSERT_NE(strings, nullptr);
  ASSERT_EQ(strings->FChildren.size(), 1u);
  const TVersionNode& table = strings->FChildren[0];
  // Language 0405 followed by code page 04E2, the same pair as in the translation block.
  EXPECT_EQ(table.FKey, L"040504E2");

  const auto expected = ExpectedStrings();
  std::vector<std::wstring> keys, expectedKeys;
  for (const TVersionNode& entry : table.FChildren)
    keys.push_back(entry.FKey);
  for (const auto& entry : expected)
    expectedKeys.push_back(entry.FKey);
  // Stops the test on a mismatch, because the loop below indexes both lists with one counter and
  // needs them equally long.
  ASSERT_EQ(keys, expectedKeys);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(table.FChildren[i].FText) << expected[i].FKey;
    EXPECT_EQ(TextOf(table.FChildren[i]), expected[i].FValue) << expected[i].FKey;
  }
}

TEST_F(VersionRecord, EveryStringReadsRightThroughTheApi) {
  for (const auto& [key, value] : ExpectedStrings()) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040504E2\\") + key;
    const auto [text, length] = Query<wchar_t>(path.c_str());
    ASSERT_NE(text, nullptr) << key;
    // VerQueryValueW counts characters; an empty value may come back as length 0.
    EXPECT_EQ(length == 0 ? std::wstring() : std::wstring(text), value) << key;
  }
}

// The table claims code page 1250, so a reader converting to it must lose nothing.
TEST_F(VersionRecord, EveryStringFitsCodePage1250) {
  for (const auto& [key, value] : ExpectedStrings()) {
    // The conversion below fails on a length of 0 and returns 0, which would look like an error.
    if (value.empty()) continue;
    BOOL lost = FALSE;
    // With no output buffer the call only measures. The flag forbids replacing a character by a
    // similar one, so a character outside the code page is reported through lost.
    const int size =
        WideCharToMultiByte(1250, WC_NO_BEST_FIT_CHARS, value.c_str(),
                            static_cast<int>(value.size()), nullptr, 0, nullptr, &lost);
    EXPECT_GT(size, 0) << key;
    EXPECT_FALSE(lost) << key;
  }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  // Takes the gtest options out of argc and argv, so the count is checked only after it.
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fputs("usage: VersionRecordTest LAUNCHER.exe [gtest options]\n", stderr);
    return 2;
  }
  LauncherPath = argv[1];
  if (GetFileAttributesW(LauncherPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "skipped: %ls is not built here\n", argv[1]);
    // Differs from the usage error's 2, so a caller can tell a launcher that was not built from a
    // failed run.
    return 77;
  }
  return RUN_ALL_TESTS();
}
