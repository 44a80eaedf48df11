#include "OutputLines.h"

String DigestLine(const String& ADigest, const String& AFile) {
  String name;
  for (const char16_t c : AFile) {
    if (c == u'\\') {
      name += u"\\\\";
    } else if (c == u'\n') {
      name += u"\\n";
    } else if (c == u'\r') {
      name += u"\\r";
    } else {
      name += c;
    }
  }
  return (name.size() == AFile.size() ? u"" : u"\\") + ADigest + u"  " + name + u"\n";
}

String ErrorLine(const String& AText) {
  String line = u"archive-digest: ";
  for (const char16_t c : AText)
    line += c == u'\n' ? u"\\n" : c == u'\r' ? u"\\r" : String(1, c);
  return line + u"\n";
}
