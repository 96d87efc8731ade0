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

// A lunar holiday on 三十 of a month that has 29 days this year is stored as it is:
// it falls in the years whose month has its 30th.
TEST(HolidayEditPage, LunarDayThirtyOfAMonthShortThisYearIsStored) {
  // Find a 29-day month of lunar year 2026 from the calendar engine.
  int shortMonth = 0;
  for (int m = 1; m <= 12; ++m) {
    const auto month = LunarMonth::fromYm(2026, m);
    ASSERT_TRUE(month);
    if (month->getDayCount() == 29 && !shortMonth) shortMonth = m;
  }
  ASSERT_TRUE(shortMonth);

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
  EXPECT_TRUE(editor->dateError()->isHidden());
  EXPECT_TRUE(saved);
  const auto after = engine.get<HolidayManager>().getAll();
  ASSERT_EQ(after.size(), before.size() + 1);
  const auto stored = std::find_if(after.begin(), after.end(), [](const HolidayItem& h) { return h.name == QStringLiteral("月末"); });
  ASSERT_NE(stored, after.end());
  EXPECT_EQ(stored->type, HolidayType::lunar);
  EXPECT_EQ(stored->month, shortMonth);
  EXPECT_EQ(stored->day, 30);
}

}  // namespace
