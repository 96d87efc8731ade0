#include "common/search/text_search.h"
#include "common/search/ui/search_highlighted_text.h"

#include "support/screenshots.h"


#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

namespace {

using Ranges = QList<MatchRange>;

TEST(TextSearch, EmptyKeywordsHaveNoTerms) {
  for (const TextSearch& search : {TextSearch(""), TextSearch("", true), TextSearch("   ", true),
                                   TextSearch(QStringLiteral("\u3000\t\u00A0"), true)}) {
    EXPECT_TRUE(search.isEmpty());
    EXPECT_TRUE(search.matches("anything"));
    EXPECT_TRUE(search.matches(""));
    EXPECT_TRUE(search.matchesAny({}));
    EXPECT_TRUE(search.ranges("abc").isEmpty());
  }
}

TEST(TextSearch, UntokenizedKeepsSpaces) {
  const TextSearch blank(" ");
  EXPECT_EQ(blank.terms(), QStringList{" "});
  EXPECT_TRUE(blank.matches("a b"));
  EXPECT_FALSE(blank.matches("ab"));
  const TextSearch phrase(QStringLiteral("会议 张三"));
  EXPECT_TRUE(phrase.matches(QStringLiteral("周一会议 张三主持")));
  EXPECT_FALSE(phrase.matches(QStringLiteral("张三开会议")));
}

TEST(TextSearch, TermsAreLiteralAndFoldCase) {
  const TextSearch dot("a.b");
  EXPECT_TRUE(dot.matches("xA.By"));
  EXPECT_FALSE(dot.matches("axb"));
  EXPECT_TRUE(TextSearch("(a+)[").matches("x(A+)[y"));
  EXPECT_TRUE(TextSearch(QStringLiteral("Ａbc")).matches(QStringLiteral("xａBC")));  // full-width letters
  EXPECT_TRUE(TextSearch(QStringLiteral("straße")).matches(QStringLiteral("STRAẞE")));
  EXPECT_TRUE(TextSearch(QStringLiteral("σ")).matches(QStringLiteral("Σ")));
  EXPECT_TRUE(TextSearch(QStringLiteral("k")).matches(QStringLiteral("\u212A")));  // Kelvin sign
  EXPECT_TRUE(TextSearch(QStringLiteral("\U00010428")).matches(QStringLiteral("x\U00010400")));  // Deseret, outside the BMP
  EXPECT_FALSE(TextSearch(QStringLiteral("\U00010428")).matches(QStringLiteral("\U00010401")));
  EXPECT_FALSE(TextSearch("abc").matches("ab"));
}

TEST(TextSearch, TokenizeSplitsOnEveryScriptSpace) {
  for (const QString& query : {QStringLiteral("会议 张三"), QStringLiteral("会议\u3000张三"),
                               QStringLiteral(" \t会议\u2003\u00A0张三\uFEFF")}) {
    const TextSearch search(query, true);
    EXPECT_EQ(search.terms(), (QStringList{QStringLiteral("会议"), QStringLiteral("张三")}));
    EXPECT_TRUE(search.matches(QStringLiteral("张三开会议")));
    EXPECT_FALSE(search.matches(QStringLiteral("张三开会")));
  }
  // U+0085 and U+180E are not script white space.
  EXPECT_EQ(TextSearch(QStringLiteral("a\u0085b"), true).terms().size(), 1);
  EXPECT_EQ(TextSearch(QStringLiteral("a\u180Eb"), true).terms().size(), 1);
}

TEST(TextSearch, MatchesAnyLetsTermsSpreadOverTexts) {
  const TextSearch search(QStringLiteral("周会 张三"), true);
  EXPECT_TRUE(search.matchesAny({QStringLiteral("周会"), QStringLiteral("张三")}));
  EXPECT_FALSE(search.matchesAny({QStringLiteral("周会"), QStringLiteral("李四")}));
  EXPECT_FALSE(search.matchesAny({}));
}

TEST(TextSearch, Ranges) {
  const struct {
    QString query;
    QString text;
    Ranges expected;
  } cases[] = {
      {"ab bc", "abc", {{0, 3}}},
      {"ab c", "abc", {{0, 3}}},
      {"a c", "abc", {{0, 1}, {2, 3}}},
      {"aa", "aaaa", {{0, 4}}},
      {"aa", "aaa", {{0, 2}}},
      {"c a", "abcabc", {{0, 1}, {2, 4}, {5, 6}}},
      {"x", "abc", {}},
      {QStringLiteral("三"), QStringLiteral("😀张三"), {{3, 4}}},  // UTF-16 offsets
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextSearch(c.query, true).ranges(c.text), c.expected) << c.query.toStdString() << " / " << c.text.toStdString();
  }
}

TEST(SearchHighlightedText, EmphasisesMatchesOnTopOfTheBaseStyle) {
  TextStyleSpec style;
  style.color = QColor("#336699");
  style.lineThrough = true;
  SearchHighlightedText widget({.text = QStringLiteral("周一会议 与 张三"), .query = QStringLiteral("会议 张三"), .tokenize = true, .style = style});
  ASSERT_EQ(widget.highlightedRanges(), (Ranges{{2, 4}, {7, 9}}));
  const QTextCharFormat plain = widget.formatAt(0);
  const QTextCharFormat matched = widget.formatAt(2);
  EXPECT_FALSE(plain.fontUnderline());
  EXPECT_NE(plain.fontWeight(), 700);
  EXPECT_TRUE(matched.fontUnderline());
  EXPECT_EQ(matched.fontWeight(), 700);
  EXPECT_TRUE(matched.fontStrikeOut());  // the base decoration stays
  EXPECT_TRUE(plain.fontStrikeOut());
  EXPECT_EQ(matched.foreground().color(), QColor("#336699"));
  EXPECT_EQ(plain.foreground().color(), matched.foreground().color());
  EXPECT_EQ(widget.accessibleName(), QStringLiteral("周一会议 与 张三"));

  widget.resize(widget.sizeHint().expandedTo({200, 24}));
  const QPixmap shot = widget.grab();
  EXPECT_FALSE(shot.isNull());
  saveScreenshot(shot, "search_highlighted_text");
}

TEST(SearchHighlightedText, NoMatchIsPlainText) {
  SearchHighlightedText widget({.text = "hello", .query = "   ", .tokenize = true});
  EXPECT_TRUE(widget.highlightedRanges().isEmpty());
  EXPECT_FALSE(widget.formatAt(1).fontUnderline());
  widget.setFields({.text = "hello", .query = "LL"});
  EXPECT_EQ(widget.highlightedRanges(), (Ranges{{2, 4}}));
}

TEST(SearchHighlightedText, MaxLinesLimitsHeight) {
  const QString longText = QStringLiteral("日程 ").repeated(80);
  SearchHighlightedText one({.text = longText, .query = QStringLiteral("日程"), .maxLines = 1,
                             .overflow = TextOverflowMode::ellipsis});
  SearchHighlightedText all({.text = longText, .query = QStringLiteral("日程")});
  EXPECT_LT(one.heightForWidth(120), all.heightForWidth(120));
  EXPECT_EQ(one.heightForWidth(120), one.heightForWidth(2000));
  one.resize(120, one.heightForWidth(120));
  const QPixmap shot = one.grab();
  EXPECT_FALSE(shot.isNull());
  saveScreenshot(shot, "search_highlighted_text_ellipsis");
}

// Dark pixels (text ink on white) inside `area` of the widget rendered on white.
int inkIn(SearchHighlightedText& w, const QRect& area) {
  QImage image(w.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  w.render(&image);
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += qGray(image.pixel(x, y)) < 160;
  return n;
}

TEST(SearchHighlightedText, FadeOverflowFadesTheCutEnd) {
  TextStyleSpec style;
  style.color = QColor(Qt::black);
  const QString longText = QStringLiteral("国庆节调休安排通知").repeated(8);

  // One line that runs past the right edge: its last few pixels fade to nothing.
  SearchHighlightedText clipped({.text = longText, .style = style, .softWrap = false});
  SearchHighlightedText faded({.text = longText, .style = style, .overflow = TextOverflowMode::fade, .softWrap = false});
  for (auto* w : {&clipped, &faded}) w->resize(160, w->heightForWidth(160));
  const QRect rightEdge(160 - 3, 0, 3, faded.height());
  const QRect start(0, 0, 40, faded.height());
  EXPECT_GT(inkIn(clipped, rightEdge), 0);
  EXPECT_EQ(inkIn(faded, rightEdge), 0);
  EXPECT_GT(inkIn(faded, start), inkIn(clipped, start) / 2);  // the rest is drawn as before

  // Lines cut off by the line limit: the last shown line fades toward its bottom.
  SearchHighlightedText clippedLines({.text = longText, .style = style, .maxLines = 2});
  SearchHighlightedText fadedLines({.text = longText, .style = style, .maxLines = 2, .overflow = TextOverflowMode::fade});
  for (auto* w : {&clippedLines, &fadedLines}) w->resize(160, w->heightForWidth(160));
  // Both lines hold the same characters: compare the lower halves of the two lines.
  const int lineHeight = fadedLines.height() / 2;
  const QRect firstLineLowerHalf(0, lineHeight / 2, 160, lineHeight / 2);
  const QRect lastLineLowerHalf(0, lineHeight + lineHeight / 2, 160, lineHeight / 2);
  EXPECT_GT(inkIn(clippedLines, lastLineLowerHalf), inkIn(clippedLines, firstLineLowerHalf) * 3 / 4);
  EXPECT_LT(inkIn(fadedLines, lastLineLowerHalf), inkIn(fadedLines, firstLineLowerHalf) * 2 / 3);

  // Text that fits is not faded at all.
  SearchHighlightedText fits({.text = QStringLiteral("通知"), .style = style, .overflow = TextOverflowMode::fade, .softWrap = false});
  SearchHighlightedText fitsClipped({.text = QStringLiteral("通知"), .style = style, .softWrap = false});
  for (auto* w : {&fits, &fitsClipped}) w->resize(160, w->heightForWidth(160));
  EXPECT_EQ(inkIn(fits, fits.rect()), inkIn(fitsClipped, fitsClipped.rect()));
  EXPECT_GT(inkIn(fits, fits.rect()), 0);
  const QPixmap fadedShot = faded.grab();
  EXPECT_FALSE(fadedShot.isNull());
  saveScreenshot(fadedShot, "search_highlighted_text_fade");
  const QPixmap fadedLinesShot = fadedLines.grab();
  EXPECT_FALSE(fadedLinesShot.isNull());
  saveScreenshot(fadedLinesShot, "search_highlighted_text_fade_lines");
}

// The width a line takes with its marks bold, as the painted lists lay it out.
qreal markedWidth(const SearchHighlightedLine& line, const QFont& font) {
  QTextLayout layout(line.text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.setFormats(searchMatchFormats(line.ranges));
  layout.beginLayout();
  QTextLine l = layout.createLine();
  l.setLineWidth(1e6);
  layout.endLayout();
  return l.naturalTextWidth();
}

// A painted list's row cuts a text wider than its box with "…" and keeps the
// marks before the cut; the marks' bold face counts in the width. The rows were
// clipped at their box, and a row elided before it was marked ran past it.
TEST(SearchHighlightedLine, FitsItsWidthWithAnEllipsisAndKeepsTheMarksBeforeTheCut) {
  QFont font;
  font.setPixelSize(14);
  const QString zone = QStringLiteral("Custom/A_Very_Wide_Zone_Name_That_Runs_Past_Any_List_Row");
  const QString mixed = QStringLiteral("周一会议与张三讨论下周的课程安排和考试时间");
  const QString emoji = QStringLiteral("生日🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂");
  struct Case {
    const char* name;
    QString text;
    QString query;
    qreal width;
    bool cut;
    int marksKept;  // marked stretches left in the fitted line
  };
  const Case cases[] = {
      {"fits: the whole text and its marks", QStringLiteral("上海 · Shanghai (GMT+08:00)"), QStringLiteral("Shanghai"), 400, false, 1},
      {"a mark before the cut is kept whole", zone, QStringLiteral("Very"), 160, true, 1},
      // -28: as wide as the text's first 28 characters, inside the mark (19 to 38).
      {"a mark across the cut is kept up to it", zone, QStringLiteral("Zone_Name_That_Runs"), -28, true, 1},
      {"a mark past the cut goes with it", zone, QStringLiteral("List_Row"), 160, true, 0},
      {"marks all over a long text: those before the cut stay", zone, QStringLiteral("_"), 160, true, -1},
      {"Chinese text", mixed, QStringLiteral("张三"), 120, true, 1},
      {"a character of two code units is never halved", emoji, QStringLiteral("生日"), 90, true, 1},
      {"bold marks that make a just-fitting text too wide", QStringLiteral("abcdefghij"), QStringLiteral("abcdefghij"), 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ranges ranges = TextSearch(c.query).ranges(c.text);
    ASSERT_FALSE(ranges.isEmpty());
    // 0: exactly as wide as the plain text, so only the bold marks make it overflow;
    // −n: as wide as the first n characters.
    const QFontMetricsF metrics(font);
    const qreal width = c.width > 0    ? c.width
                        : c.width == 0 ? metrics.horizontalAdvance(c.text) + 0.5
                                       : metrics.horizontalAdvance(c.text.left(qsizetype(-c.width)));
    const SearchHighlightedLine line = fitSearchHighlightedLine(c.text, ranges, font, width);
    EXPECT_EQ(line.cut, c.cut);
    EXPECT_LE(markedWidth(line, font), width + 0.01);
    if (!c.cut) {
      EXPECT_EQ(line.text, c.text);
      EXPECT_EQ(line.ranges, ranges);
      continue;
    }
    ASSERT_TRUE(line.text.endsWith(QStringLiteral("…")));
    const QString kept = line.text.chopped(1);
    EXPECT_TRUE(c.text.startsWith(kept));
    EXPECT_FALSE(kept.isEmpty());
    EXPECT_FALSE(kept.back().isHighSurrogate());
    if (c.marksKept >= 0) EXPECT_EQ(line.ranges.size(), c.marksKept);
    else EXPECT_GT(line.ranges.size(), 1);
    for (const MatchRange& r : line.ranges) {
      EXPECT_LE(r.end, kept.size());
      EXPECT_LT(r.start, r.end);
      EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(),
                              [&](const MatchRange& m) { return m.start == r.start && r.end <= m.end; }));
    }
    // A wider box never holds less.
    const SearchHighlightedLine wider = fitSearchHighlightedLine(c.text, ranges, font, width + 40);
    EXPECT_GE(wider.text.size(), line.text.size());
  }
}

}  // namespace
