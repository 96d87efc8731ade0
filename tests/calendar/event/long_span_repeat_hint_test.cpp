#include "calendar/event/long_span_repeat.h"
#include "calendar/event/ui/long_span_repeat_hint.h"
#include "common/ui/ov_buttons.h"
#include "engine/engine.h"
#include "support/event_loop.h"
#include "support/screenshots.h"

#include <QBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(LongSpanRepeatHintTest, OfferAndConvertedPanels) {
  Engine engine{Engine::Options{}};
  QWidget window;
  window.resize(720, 160);
  auto* column = new QVBoxLayout(&window);
  int converts = 0;
  int pickers = 0;
  auto* offer = new LongSpanRepeatHint(engine, LongSpanRepeat::offerMessage(LongSpanRepeat::ItemKind::event), false,
                                       [&] { ++converts; });
  auto* converted = new LongSpanRepeatHint(
      engine,
      LongSpanRepeat::convertedMessage(LongSpanRepeat::ItemKind::event, false, false, DateTime::local(2025, 3, 1, 22),
                                       DateTime::local(2025, 3, 2, 6)),
      true, [&] { ++pickers; });
  column->addWidget(offer);
  column->addWidget(converted);
  column->addStretch();
  window.show();
  drainEvents();

  EXPECT_EQ(offer->message(), QStringLiteral("当前是一条连续跨天的日程。"));
  EXPECT_EQ(offer->secondaryText(), QStringLiteral("按原日期范围自动设置总次数。"));
  EXPECT_EQ(offer->button()->text(), QStringLiteral("改为每天"));
  EXPECT_EQ(converted->message(), QStringLiteral("已改为每天 22:00—次日06:00。"));
  EXPECT_EQ(converted->secondaryText(), QStringLiteral("可在重复设置中指定总次数。"));
  EXPECT_EQ(converted->button()->text(), QStringLiteral("设置次数"));

  offer->button()->click();
  converted->button()->click();
  converted->button()->click();
  EXPECT_EQ(converts, 1);
  EXPECT_EQ(pickers, 2);
  const int desktopHeight = offer->button()->minimumHeight();

  saveScreenshot(window.grab(), QStringLiteral("long_span_repeat_hint"));

  window.resize(420, 200);
  drainEvents();
  EXPECT_GT(offer->button()->minimumHeight(), desktopHeight);
  saveScreenshot(window.grab(), QStringLiteral("long_span_repeat_hint_phone"));
}

}  // namespace
