// Patterns written with ECMAScript's meaning, run by QRegularExpression.

#include "utils/ecma_regex.h"

#include "support/text.h"

#include <gtest/gtest.h>

TEST(EcmaRegex, ReadsPatternsAsECMAScriptDoes) {
  struct Case {
    const char16_t* pattern;
    const char16_t* text;
    bool matches;
  };
  const Case cases[] = {
      {u"^\\s$", u"\u3000", true},       // the ideographic space is white space
      {u"^\\s$", u"\uFEFF", true},       // so is the byte-order mark
      {u"^\\s$", u"\u2028", true},
      {u"^\\S$", u"\u3000", false},
      {u"^[\\s,]+$", u" ,\u3000", true},  // inside a class too
      {u"^\\d$", u"5", true},
      {u"^\\d$", u"\uFF15", false},      // a full-width digit is no \d
      {u"^\\d$", u"\u0665", false},      // nor an Arabic-Indic one
      {u"a$", u"a\n", false},            // $ is the very end only
      {u"a$", u"a", true},
      {u"^a.b$", u"a\nb", false},
      {u"^a.b$", u"a\u2028b", false},
      {u"^a.b$", u"a-b", true},
      {u"(?<!月)5号", u"月5号", false},   // look-behind as written
      {u"(?<!月)5号", u"日5号", true},
      {u"\\u6708", u"月", true},
      {u"[]", u"a", false},
      {u"^[^]$", u"\n", true},
  };
  for (const Case& c : cases) {
    const QRegularExpression re = EcmaRegex::compile(QStringView(c.pattern));
    EXPECT_TRUE(re.isValid()) << QString::fromUtf16(c.pattern).toStdString();
    EXPECT_EQ(re.match(QStringView(c.text).toString()).hasMatch(), c.matches)
        << QString::fromUtf16(c.pattern).toStdString() << " on " << QString::fromUtf16(c.text).toStdString();
  }
  EXPECT_EQ(EcmaRegex::trimmed(u"\u3000 开会\t\uFEFF"), q("开会"));
  EXPECT_EQ(EcmaRegex::trimmed(u"\u3000"), QString());
}
