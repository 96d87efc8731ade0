#include "utils/json.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

QByteArray nested(int depth, char open = '[', char close = ']') {
  return QByteArray(depth, open) + QByteArray(depth, close);
}

struct BoundCase {
  const char* name;
  QByteArray text;
  bool parses;
  const char* why;  // part of the error text when it does not parse
};

TEST(JsonParse, RefusesTextsPastTheLimitsAndSaysWhy) {
  const json::ParseLimits limits{.maxDepth = 100, .maxBytes = 4096};
  const BoundCase cases[] = {
      {"at the depth limit", nested(100), true, ""},
      {"one level past it", nested(101), false, "nested deeper than 100"},
      // The input that crashed start-up: megabytes of opening brackets.
      {"2 MB of [", QByteArray(2 << 20, '['), false, "exceeds the limit"},
      {"objects count as levels", "{\"a\":" + nested(100) + "}", false, "nested deeper"},
      {"brackets inside strings do not count", "[\"" + QByteArray(300, '[') + "\\\"]\"]", true, ""},
      {"size limit", "[\"" + QByteArray(5000, 'x') + "\"]", false, "exceeds the limit of 4096"},
      {"malformed", "{\"weekStart\": 1,", false, "malformed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString error = "stale";
    const auto parsed = json::parse(c.text, &error, limits);
    EXPECT_EQ(parsed.has_value(), c.parses);
    if (c.parses) EXPECT_TRUE(error.isEmpty());
    else EXPECT_TRUE(error.contains(QLatin1String(c.why))) << error.toStdString();
  }
}

TEST(JsonParse, DefaultLimitsRefuseDeepNestingWithoutCrashing) {
  QString error;
  EXPECT_FALSE(json::parse(QByteArray(2 << 20, '['), &error));
  EXPECT_TRUE(error.contains("nested deeper")) << error.toStdString();
  // Every overload goes through the same bounds.
  EXPECT_FALSE(json::parse(QString(100000, QLatin1Char('{'))));
  EXPECT_FALSE(json::parse(std::string(100000, '[')));
  const auto ok = json::parse(std::string_view(R"({"a":[1,2.0,"x"]})"));
  ASSERT_TRUE(ok);
  EXPECT_TRUE((*ok)["a"][1].is_number_float());
}

// A long text's long arrays are read in stretches on the pool: the value is
// the one a whole read gives, member order, repeated keys, number kinds and
// texts holding brackets and commas included, and a text that is not JSON is
// refused as before. Each text is well past the length from which the reader
// splits (256 KiB), its long lists span several of its stretches (128 KiB).
TEST(JsonParse, LongTextsReadAsAWholeReadReadsThem) {
  const auto rows = [](int count, const std::string& extra) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
      if (i) out += i % 7 ? "," : " ,\n ";
      out += R"({"id":)" + std::to_string(i + 1) + R"(,"update_time":)" + std::to_string(i) +
             R"(.5,"data":"{\"name\":\"步数 [a,b]\",\"v\":)" + std::to_string(i) +
             R"(}","tags":[1,[2,{"k":"]}"}]],"x":null})";
    }
    return out + extra + "]";
  };
  const std::string big = rows(4000, "");
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"two long lists among other members",
       R"({"errcode":0,"record_list":)" + big + R"(,"record_last_server_time":21000,"note_list":)" + rows(1500, "") +
           R"(,"short_list":[1,2],"flag":true})"},
      {"a long list first and last", R"(  {"a":)" + big + R"(,"b":)" + big + "}\n"},
      {"a repeated key", R"({"a":)" + big + R"(,"a":[3]})"},
      {"a list of blanks", R"({"a":[)" + std::string(1 << 19, ' ') + "]}"},
      {"an empty element", R"({"a":)" + rows(4000, ",,1") + "}"},
      {"a trailing comma", R"({"a":)" + rows(4000, ",") + "}"},
      {"text after the object", R"({"a":)" + big + "} x"},
      {"an unclosed list", R"({"a":)" + big.substr(0, big.size() - 1) + "}"},
      {"a list as the whole text", big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.text.size(), size_t(400) << 10);
    const Json whole = Json::parse(c.text, nullptr, /*allow_exceptions=*/false);
    QString error = "stale";
    const std::optional<Json> read = json::parse(std::string_view(c.text), &error);
    ASSERT_EQ(read.has_value(), !whole.is_discarded());
    if (read) {
      EXPECT_TRUE(error.isEmpty());
      EXPECT_EQ(json::dumpBytes(*read), json::dumpBytes(whole));
    } else {
      EXPECT_TRUE(error.contains(QLatin1String("malformed"))) << error.toStdString();
    }
  }
}

// The compact writer every store and reply uses writes what the JSON
// library writes, byte for byte, for every kind of value.
TEST(JsonDump, WritesWhatTheLibraryWrites) {
  const Json values[] = {
      Json(),
      Json(true),
      Json(false),
      Json(0),
      Json(std::numeric_limits<qint64>::min()),
      Json(std::numeric_limits<quint64>::max()),
      Json(1.5),
      Json(-0.0),
      Json(1e300),
      Json(12.0),
      Json("日程 \"引号\" \\ \n\t\x01\x7f"),
      Json(std::string("bad \xFF \xED\xA0\x80 end")),
      Json::array(),
      Json::object(),
      Json{{"events", Json::array({Json{{"id", "e1__2026-04-10"}, {"title", "评审"}, {"allDay", false}, {"n", 3}},
                                  Json{{"title", nullptr}, {"list", Json::array({1, 2.25, "x", Json::object()})}}})},
           {std::string("key \xC0\x80"), "v"},
           {"键", Json{{"nested", Json{{"deep", Json::array({Json::array({nullptr})})}}}}}},
      Json::binary({1, 2, 3}),
  };
  for (const Json& value : values) {
    const std::string expected = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    EXPECT_EQ(json::dumpBytes(value).toStdString(), expected);
    EXPECT_EQ(json::dump(value), QString::fromStdString(expected));
  }
}

}  // namespace
