#include "ics/format/ics_text.h"
#include "ics/format/ics_text_in_place.h"

#include <gtest/gtest.h>

#include <random>

TEST(IcsText, EscapingRoundTrips) {
  const QString samples[] = {QStringLiteral("a\\b;c,d\ne"), QStringLiteral("\\n is not a newline"),
                             QStringLiteral("trailing\\"), QStringLiteral("会议;讨论,计划\r\n第二行"),
                             QStringLiteral("\\\\;;,,")};
  for (const QString& s : samples) {
    const QString escaped = ics::escapeText(s);
    EXPECT_FALSE(escaped.contains(u'\n'));
    QString expected = s;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(ics::unescapeText(escaped), expected) << s.toStdString();
  }
  EXPECT_EQ(ics::escapeText(QStringLiteral("a\\b;c,d\ne")), QStringLiteral("a\\\\b\\;c\\,d\\ne"));
  EXPECT_EQ(ics::unescapeText(QStringLiteral("x\\Ny\\:z")), QStringLiteral("x\ny:z"));
}

TEST(IcsText, RandomizedEscapeAndFoldRoundTrip) {
  std::mt19937 rng(7);
  const QString alphabet = QStringLiteral("ab\\;,\n :\"日程😀^");
  for (int i = 0; i < 300; ++i) {
    QString s;
    for (int k = int(rng() % 200); k > 0; --k) {
      const QChar c = alphabet[int(rng() % alphabet.size())];
      if (c.isHighSurrogate()) continue;
      s += c;
      if (c == QChar(0xD83D)) s += QChar(0xDE00);
    }
    const QString line = QStringLiteral("DESCRIPTION:") + ics::escapeText(s);
    const QString folded = ics::foldLine(line);
    for (const QString& piece : folded.split(QStringLiteral("\r\n"))) ASSERT_LE(piece.toUtf8().size(), 75);
    const QStringList lines = ics::unfoldLines(folded + QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 1);
    auto parsed = ics::parseContentLine(lines[0]);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(ics::unescapeText(parsed->value), s);
  }
}

TEST(IcsText, FoldNeverSplitsCharacters) {
  const QString line = QStringLiteral("SUMMARY:") + QString(40, QChar(0x65E5));  // 3 octets each
  const QString folded = ics::foldLine(line);
  for (const QString& piece : folded.split(QStringLiteral("\r\n"))) {
    EXPECT_LE(piece.toUtf8().size(), 75);
    EXPECT_FALSE(QString::fromUtf8(piece.toUtf8()).contains(QChar::ReplacementCharacter));
  }
  EXPECT_EQ(ics::unfoldLines(folded), QStringList{line});
}

TEST(IcsText, UnfoldHandlesLineEnds) {
  EXPECT_EQ(ics::unfoldLines(QStringLiteral("A:1\r\n B\r\nC:2\n\tD\rE:3\n\n")),
            (QStringList{QStringLiteral("A:1B"), QStringLiteral("C:2D"), QStringLiteral("E:3")}));
}

// The writer's folding of UTF-8 output cuts where foldLine cuts, and its
// escaping is escapeText's.
TEST(IcsText, FoldedOutputMatchesFoldLine) {
  std::mt19937 rng(11);
  const QString alphabet = QStringLiteral("ab;,\\\n 日程😀é");
  for (int i = 0; i < 300; ++i) {
    QString s;
    for (int k = int(rng() % 260); k > 0; --k) {
      const QChar c = alphabet[int(rng() % alphabet.size())];
      if (c.isLowSurrogate()) continue;
      s += c;
      if (c.isHighSurrogate()) s += alphabet[alphabet.indexOf(c) + 1];
    }
    QString line = QStringLiteral("SUMMARY:");
    ics::appendEscapedText(line, s);
    ASSERT_EQ(line, QStringLiteral("SUMMARY:") + ics::escapeText(s));
    QByteArray out = "X";
    ics::appendFoldedLine(out, line);
    ASSERT_EQ(out, "X" + (ics::foldLine(line) + QStringLiteral("\r\n")).toUtf8()) << line.toStdString();
  }
}

// Lines unfolded in place read as the copied ones, whatever the line ends
// and continuations.
TEST(IcsText, UnfoldInPlaceReadsAsCopies) {
  const QString texts[] = {
      QStringLiteral("A:1\r\n B\r\nC:2\n\tD\rE:3\n\n"),
      QStringLiteral(" lead:1\r\n  two spaces\r\n\r\n continued after a blank\r\nlast"),
      QStringLiteral("\r\n\r\nX:y"),
      QStringLiteral("SUMMARY:会议\r\n 第二段\r\n\t第三段\r\nEND:VEVENT\r\n"),
      QString(),
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(ics::unfoldLinesInPlace(text), ics::unfoldLines(text));
  }
}

TEST(IcsText, ContentLines) {
  auto line = ics::parseContentLine(QStringLiteral("dtstart;tzid=\"America/New York\";VALUE=DATE-TIME:20250101T090000"));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->name, QStringLiteral("DTSTART"));
  EXPECT_EQ(line->parameter(QStringLiteral("TZID")), QStringLiteral("America/New York"));
  EXPECT_EQ(line->value, QStringLiteral("20250101T090000"));
  auto quoted = ics::parseContentLine(QStringLiteral("ATTENDEE;CN=\"Doe, J: ^'x^'\":mailto:j@example.com"));
  ASSERT_TRUE(quoted);
  EXPECT_EQ(quoted->parameter(QStringLiteral("cn")), QStringLiteral("Doe, J: \"x\""));
  EXPECT_EQ(quoted->value, QStringLiteral("mailto:j@example.com"));
  EXPECT_EQ(ics::parseContentLine(ics::formatContentLine(*quoted)), quoted);
  EXPECT_FALSE(ics::parseContentLine(QStringLiteral("NOCOLON")));
  EXPECT_FALSE(ics::parseContentLine(QStringLiteral(":value")));
  EXPECT_FALSE(ics::parseContentLine(QStringLiteral("X;P=\"open:value")));
}

TEST(IcsText, DecodesCharsets) {
  const QString text = QStringLiteral("SUMMARY:春节");
  EXPECT_EQ(ics::decodeBytes("\xEF\xBB\xBF" + text.toUtf8()), text);
  QByteArray utf16le("\xFF\xFE", 2);
  for (QChar c : text) utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
  EXPECT_EQ(ics::decodeBytes(utf16le), text);
  // GB18030 bytes of 春节.
  EXPECT_EQ(ics::decodeBytes(QByteArray("SUMMARY:\xB4\xBA\xBD\xDA")), text);
  EXPECT_EQ(ics::splitTextList(QStringLiteral("a\\,b,c")), (QStringList{QStringLiteral("a,b"), QStringLiteral("c")}));
}
