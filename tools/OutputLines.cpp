#include "OutputLines.h"

namespace {

// As md5sum writes a name: "\\", "\n" and "\r", so that the text reads back as it was.
String Escaped(const String& AText) {
  String escaped;
  for (const char16_t c : AText) {
    if (c == u'\\') {
      escaped += u"\\\\";
    } else if (c == u'\n') {
      escaped += u"\\n";
    } else if (c == u'\r') {
      escaped += u"\\r";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

} // namespace

String DigestLine(const String& ADigest, const String& AFile) {
  const String name = Escaped(AFile);
  return (name.size() == AFile.size() ? u"" : u"\\") + ADigest + u"  " + name + u"\n";
}

String ErrorLine(const String& AText) { return u"archive-digest: " + Escaped(AText) + u"\n"; }
