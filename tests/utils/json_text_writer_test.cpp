#include "utils/json_text_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace json_text_writer_test {

std::string libraryText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Every text the desktop widgets' documents may carry comes out as the JSON
// library writes it, so the stored bytes did not change with the writer.
TEST(JsonTextWriter, StringsAreEscapedAsTheLibraryDoes) {
  const QString texts[] = {
      QString(),
      QStringLiteral("plain"),
      QStringLiteral("quote \" and backslash \\ and slash /"),
      QStringLiteral("line\nbreak\ttab\rreturn\bback\fform"),
      QString(QChar(0x01)) + QChar(0x1F) + QChar(0x00) + QChar(0x7F),
      QStringLiteral("日程 · 春节 – 09:00"),
      QStringLiteral("emoji ☀️ 🎂 done"),
      QString(QChar(0xD83D)) + QStringLiteral("lone high surrogate"),
      QStringLiteral("mixed 中文\n\"引号\""),
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    JsonTextWriter w;
    w.value(text);
    EXPECT_EQ(w.text(), libraryText(Json(text.toStdString())));
    JsonTextWriter k;
    k.beginObject().key(text).value(1).endObject();
    EXPECT_EQ(k.text(), libraryText(Json{{text.toStdString(), 1}}));
  }
}

// A QString is encoded as Qt encodes it (toUtf8) and escaped as the library
// escapes: every width of UTF-8, the separators JavaScript treats apart,
// noncharacters, pairs and halves of pairs, and escapes next to each.
TEST(JsonTextWriter, QStringsOfEveryKindComeOutAsQtAndTheLibraryWriteThem) {
  const auto u = [](std::initializer_list<char16_t> units) {
    QString text;
    for (const char16_t unit : units) text.append(QChar(unit));
    return text;
  };
  const QString texts[] = {
      u({0x7F, 0x80, 0x7FF, 0x800, 0xFFFD}),
      u({0x2028, u'a', 0x2029}),
      u({0xFEFF, 0xFFFE, 0xFFFF}),
      u({0xD83C, 0xDF82}) + QStringLiteral(" cake ") + u({0xDBFF, 0xDFFF}),
      u({0xDC00}) + QStringLiteral("lone low surrogate first"),
      QStringLiteral("lone high surrogate last") + u({0xD800}),
      u({0xDE00, 0xD83D}),
      u({0xD83D, 0xD83D, 0xDE00}),
      u({0xD83D, u'"', 0xDE00}),
      u({0x65E5, u'\n', 0x7A0B, u'\\', 0x1F, u'"'}),
      u({0xD83C, 0xDF82, u'\t'}),
      u({0x00, u'x', 0x00}),
      QString(70, QChar(0x65E5)) + QString(70, u'a') + u({u'"'}),
      QString(200, u'z'),
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(testing::Message() << "text of " << text.size() << " units");
    JsonTextWriter w;
    w.beginArray().value(1).value(text).value(text).endArray();
    const std::string utf8 = text.toStdString();
    EXPECT_EQ(w.text(), libraryText(Json::array({1, utf8, utf8})));
  }
}

// Entries written as text in pieces, and members appended after a member.
TEST(JsonTextWriter, RawPiecesAndMembers) {
  JsonTextWriter w;
  w.beginArray().rawValue({R"({"event":)", R"("a@b")", R"(,"day":1})"}).rawValue({"2"}).beginObject();
  w.member("first", 1).rawMembers(R"(,"second":true,"third":"x")").member("fourth", 4);
  w.endObject().endArray();
  EXPECT_EQ(w.text(), R"([{"event":"a@b","day":1},2,{"first":1,"second":true,"third":"x","fourth":4}])");
}

// The texts are read eight bytes at a time: a byte to escape or check is
// found at every place of a word, and in the tail after the last whole word.
TEST(JsonTextWriter, ABytesPlaceInTheTextNeverHidesIt) {
  const std::vector<std::string> specials{"\"", "\\", "\n", std::string(1, '\0'), "\x1f", "\x7f", "\xE6\x97\xA5", " "};
  for (const std::string& special : specials) {
    for (size_t length = 1; length <= 19; ++length)
      for (size_t at = 0; at < length; ++at) {
        std::string text(length, 'a');
        text.replace(at, 1, special);
        SCOPED_TRACE(testing::Message() << "byte " << int(static_cast<unsigned char>(special[0])) << " at " << at << " of " << length);
        JsonTextWriter w;
        w.beginObject().key(text).value(std::string_view(text)).endObject();
        EXPECT_EQ(w.text(), libraryText(Json{{text, text}}));
      }
  }
}

TEST(JsonTextWriter, BytesThatAreNotUtf8AreReplacedAsTheLibraryDoes) {
  // Well-formed sequences at the edges of the standard's table, and the
  // ill-formed ones next to them (overlong, surrogate, past U+10FFFF, cut).
  for (const std::string& bytes :
       {std::string("ok \xE6\x97\xA5"), std::string("bad \xFF end"), std::string("cut \xE6\x97"), std::string("\xC2\x80\xDF\xBF"),
        std::string("\xC0\x80"), std::string("\xC1\xBF"), std::string("\xE0\xA0\x80\xEF\xBF\xBF"), std::string("\xE0\x9F\xBF"),
        std::string("\xED\x9F\xBF"), std::string("\xED\xA0\x80"), std::string("\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"),
        std::string("\xF0\x8F\xBF\xBF"), std::string("\xF4\x90\x80\x80"), std::string("\xF5\x80\x80\x80"),
        std::string("cake \xF0\x9F\x8E\x82"), std::string("cut \xF0\x9F\x8E"), std::string("\x80 lone tail"), std::string("\xE6\x97\xA5\n\"")}) {
    JsonTextWriter w;
    w.value(std::string_view(bytes));
    EXPECT_EQ(w.text(), libraryText(Json(bytes)));
  }
}

TEST(JsonTextWriter, NumbersFlagsAndNesting) {
  JsonTextWriter w;
  w.beginObject();
  w.member("min", std::numeric_limits<qint64>::min());
  w.member("max", std::numeric_limits<qint64>::max());
  w.member("color", quint32(0xFF2B98F0));
  w.member("big", std::numeric_limits<quint64>::max());
  w.member("zero", 0);
  w.member("on", true).member("off", false);
  w.key("none").nullValue();
  w.key("empty").beginArray().endArray();
  w.key("list").beginArray().value(1).beginObject().endObject().value("x").beginArray().value(2).endArray().endArray();
  w.key("made").value(Json{{"a", 1.5}, {"b", Json::array({"c"})}});
  w.key("raw").rawValue(R"({"k":[1,2]})");
  w.rawKey(R"("quoted")").value(3);
  w.endObject();
  const Json expected = {{"min", std::numeric_limits<qint64>::min()},
                         {"max", std::numeric_limits<qint64>::max()},
                         {"color", quint32(0xFF2B98F0)},
                         {"big", std::numeric_limits<quint64>::max()},
                         {"zero", 0},
                         {"on", true},
                         {"off", false},
                         {"none", nullptr},
                         {"empty", Json::array()},
                         {"list", Json::array({1, Json::object(), "x", Json::array({2})})},
                         {"made", {{"a", 1.5}, {"b", Json::array({"c"})}}},
                         {"raw", {{"k", Json::array({1, 2})}}},
                         {"quoted", 3}};
  EXPECT_EQ(w.text(), libraryText(expected));
}

}  // namespace json_text_writer_test
