#include "common/ui/ui_test_support.h"
#include "desktop/ui/desktop_list_header_layout.h"
#include "support/text.h"

#include <gtest/gtest.h>

namespace {

using Args = DesktopListHeaderLayout::Args;

TEST(DesktopListHeaderLayout, SharesTheRowAsTheTitleAndTheToggleNeed) {
  // The desktop toggle is 84 wide, 68 when compact.
  const struct {
    const char* what;
    double titleWidth;
    Args args;
    double leading;
    bool compact, wrap;
  } cases[] = {
      {"no toggle: the natural leading part", 100, {.title = q("便签"), .actionsWidth = 44, .availableWidth = 300}, 132,
       false, false},
      {"room for everything", 100, {.showViewToggle = true, .actionsWidth = 44, .availableWidth = 800}, 132, false,
       false},
      {"a long title shrinks beside the compact toggle", 400,
       {.showViewToggle = true, .actionsWidth = 80, .availableWidth = 500}, 352, true, false},
      {"not even the compact toggle fits: it wraps", 100,
       {.showViewToggle = true, .actionsWidth = 80, .availableWidth = 150}, 70, true, true},
      {"capped title, back button and what follows it", 100,
       {.hasBackButton = true, .actionsWidth = 44, .availableWidth = 600, .maxTitleWidth = 80,
        .titleTrailingWidth = 10},
       158, false, false},
  };
  for (const auto& c : cases) {
    const DesktopListHeaderLayout layout(c.titleWidth, c.args);
    EXPECT_DOUBLE_EQ(layout.leadingWidth, c.leading) << c.what;
    EXPECT_EQ(layout.compactViews, c.compact) << c.what;
    EXPECT_EQ(layout.wrapViews, c.wrap) << c.what;
  }
}

TEST(DesktopListHeaderLayout, MeasuresTheTitleInThePageTitleStyle) {
  auto engine = makeUiEngine();
  const DesktopListHeaderLayout shortTitle(*engine, {.title = q("追踪"), .actionsWidth = 80, .availableWidth = 600});
  const DesktopListHeaderLayout longTitle(*engine,
                                          {.title = q("追踪追踪追踪追踪"), .actionsWidth = 80, .availableWidth = 600});
  EXPECT_GT(shortTitle.leadingWidth, 32 + 20);
  EXPECT_GT(longTitle.leadingWidth, shortTitle.leadingWidth + 40);
  EXPECT_EQ(longTitle.leadingWidth, std::ceil(longTitle.leadingWidth)) << "the title is rounded up";
}

}  // namespace
