#include "calendar/calendar_manager.h"
#include "calendar/holiday/holiday_date_check.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/holiday/ui/holiday_edit_page.h"
#include "app/theme/theme_provider.h"
#include "common/ui/common_dialog.h"
#include "engine/engine.h"
#include "lunar/calendar/lunar_month.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(HolidayEditPage, LunarDayThirtyInAShortMonthIsRefused) {
  // Find a 29-day and a 30-day month of lunar year 2026 from the calendar engine.
  int shortMonth = 0, longMonth = 0;
  for (int m = 1; m <= 12; ++m) {
    const auto month = LunarMonth::fromYm(2026, m);
    ASSERT_TRUE(month);
    if (month->getDayCount() == 29 && !shortMonth) shortMonth = m;
    if (month->getDayCount() == 30 && !longMonth) longMonth = m;
  }
  ASSERT_TRUE(shortMonth && longMonth);
  EXPECT_EQ(engineLunarMonthDays(2026, shortMonth), 29);

  QTemporaryDir dir;
  Engine::Options o;
  o.dataDir = dir.path();
  o.clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toMSecsSinceEpoch() * 1000);
  Engine engine(o);
  engine.get<ThemeProvider>().setAnimationsEnabled(false);
  ASSERT_TRUE(engine.get<HolidayManager>().init());
  QWidget window;
  window.resize(720, 640);
  window.show();
  bool saved = false;
  auto* dialog = HolidayEditPage::open(engine, &window, std::nullopt, true, [&](bool ok) { saved = ok; });
  auto* editor = dialog->findChild<HolidayEditPage*>();
  ASSERT_NE(editor, nullptr);
  const auto before = engine.get<HolidayManager>().getAll();
  editor->nameField()->setText(QStringLiteral("月末"));
  editor->setSelectedType(HolidayType::lunar);
  editor->setDate(shortMonth, 30);
  editor->saveHoliday();
  EXPECT_EQ(editor->dateError()->text(),
            QStringLiteral("2026年农历%1只有29天").arg(CalendarManager::getLunarMonthInChinese(shortMonth)));
  EXPECT_EQ(engine.get<HolidayManager>().getAll(), before);
  EXPECT_FALSE(saved);
  editor->setDate(longMonth, 30);  // a month that has its 30th
  editor->saveHoliday();
  EXPECT_TRUE(saved);
  EXPECT_EQ(engine.get<HolidayManager>().getAll().size(), before.size() + 1);
}

}  // namespace
