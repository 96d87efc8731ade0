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
