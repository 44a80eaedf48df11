/*
 * Checks that code holding nothing but a class reference can name, create and use a digest. Each
 * table row pairs a reference with its expected class name and two known digests, and the loop
 * feeds the same object a string, bytes and a stream. One object serves all four calls of a row,
 * so a digest that kept state from the call before would fail here.
 */
#include <gtest/gtest.h>

#include <memory>

#include "IdHashMessageDigest.h"
#include "MemoryStream.h"
#include "StreamBytes.h"

namespace {

// A member of the family known only by its class reference, and what it must give.
struct TClassCase {
  const TIdHashClass* Class;
  std::u16string_view ClassName;
  std::u16string_view OfAbc;
  std::u16string_view OfMessageDigest;
};

const TClassCase ClassTable[] = {
    {&TIdHashMessageDigest4::ClassType, u"TIdHashMessageDigest4",
     u"A448017AAF21D8525FC10AE87AA6729D", u"D9130A8164549FE818874806E1C7014B"},
    {&TIdHashMessageDigest5::ClassType, u"TIdHashMessageDigest5",
     u"900150983CD24FB0D6963F7D28E17F72", u"F96B697D7CB7938D525A2F31AAF161D0"},
};

TEST(TIdHashClass, EachMemberIsCreatedAndUsedThroughTIdHashAlone) {
  const std::string_view messageDigest = "message digest";
  for (const TClassCase& c : ClassTable) {
    SCOPED_TRACE(ToUtf8(c.ClassName));
    EXPECT_EQ(c.Class->ClassName(), c.ClassName);

    const std::unique_ptr<TIdHash> created = c.Class->Create();
    ASSERT_NE(created, nullptr);
    TIdHash& hash = *created;

    EXPECT_EQ(hash.HashStringAsHex(u"abc"), c.OfAbc);
    EXPECT_EQ(hash.HashBytesAsHex(TBytes(messageDigest.begin(), messageDigest.end())),
              c.OfMessageDigest);
    // Start 2 skips the two x bytes and -1 runs to the end, leaving "abc".
    TMemoryStream stream;
    WriteStringToStream(stream, u"xxabc", nullptr);
    EXPECT_EQ(hash.HashStreamAsHex(stream, 2, -1), c.OfAbc);
    EXPECT_EQ(BytesToHex(hash.HashString(u"message digest")), c.OfMessageDigest);
  }
}

} // namespace
