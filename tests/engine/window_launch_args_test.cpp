#include "engine/window_launch_args.h"

#include <gtest/gtest.h>

TEST(WindowLaunchArgs, ReadsTheArgumentOrFallsBackToTheMainWindow) {
  const WindowLaunchArgs main;
  struct Case {
    const char* text;
    WindowLaunchArgs want;
  } cases[] = {
      {"", main},
      {"   ", main},
      {R"({"type": 3, "x": 5, "showOnReady": true})", main},  // a type that is no text: nothing of it counts
      {R"({"x": 5, "y": 6, "showOnReady": true})", main},     // no type at all
      {R"([1, 2])", main},
      {R"("almanac_popup")", main},
      {R"({"type": "almanac_popup", "x": 1)", main},  // cut short
      {R"({"type": "almanac_popup", "x": 12, "y": "40"})", {.type = "almanac_popup", .x = 12.0, .y = std::nullopt}},
      {R"({"type": "main", "showOnReady": "true"})", {.type = "main"}},
      {R"({"type": "almanac_popup", "x": 1.5, "y": -2, "showOnReady": true})",
       {.type = "almanac_popup", .x = 1.5, .y = -2.0, .showOnReady = true}},
      {R"({"type": "other"})", {.type = "other"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowLaunchArgs::parse(QString::fromUtf8(c.text)), c.want) << c.text;
}

TEST(WindowLaunchArgs, WritesItsKeysInOrderWithNullCoordinates) {
  EXPECT_EQ(WindowLaunchArgs{.type = "almanac_popup"}.toJson(), R"({"type":"almanac_popup","x":null,"y":null})");
  EXPECT_EQ((WindowLaunchArgs{.type = "almanac_popup", .x = 3.0, .y = 4.5, .showOnReady = true}.toJson()),
            R"({"type":"almanac_popup","x":3.0,"y":4.5,"showOnReady":true})");
}
