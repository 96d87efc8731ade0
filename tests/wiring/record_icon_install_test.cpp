// The calendar's views mark a tracking record's entry through the port the
// records' install fills: the calendar never reads the record store itself.

#include "wiring/record_install.h"

#include "calendar/record_icon_port.h"
#include "record/record_templates.h"
#include "record/record_test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordIconInstall, TheCalendarReadsTheTrackersLookThroughThePort) {
  RecordStore store;
  ASSERT_EQ(store.load(), QString());
  const RecordItem run = store.create(recordOf(QStringLiteral("跑步"), QStringLiteral("5"), 2025, 3, 9));
  store.settle([&](RecordManager::Done done) {
    store.manager().setCategoryAppearance(QStringLiteral("跑步"), 57820, 0xFF9C27B0, std::move(done));
  });
  const QString entry = QStringLiteral("record_%1").arg(run.id);
  const QColor given(0xFF2196F3u), onSurface(0xFF1C1B1Fu);
  // Before the install the views keep their own mark.
  EXPECT_FALSE(recordIconLook(*store.engine, entry, given, onSurface).has_value());

  installRecordIcons(*store.engine);
  EXPECT_EQ(recordIconLook(*store.engine, entry, given, onSurface),
            (RecordIconLook{resolveRecordIconData(57820), QColor(0xFF9C27B0u)}));
  EXPECT_EQ(recordIconLook(*store.engine, QStringLiteral("holiday_1_2025"), given, onSurface),
            (RecordIconLook{resolveRecordIconData(kRecordDefaultIconCodePoint), given}));
}

// The popup's engine holds no record store and makes none to answer.
TEST(RecordIconInstall, AWindowWithoutTheStoreShowsTheDefaultIcon) {
  Engine popup(Engine::Options{.kind = EngineKind::almanacPopup, .windowId = QStringLiteral("popup")});
  installRecordIcons(popup);
  const QColor given(0xFF2196F3u), onSurface(0xFF1C1B1Fu);
  EXPECT_EQ(recordIconLook(popup, QStringLiteral("record_1"), std::nullopt, onSurface),
            (RecordIconLook{resolveRecordIconData(kRecordDefaultIconCodePoint), onSurface}));
  EXPECT_EQ(popup.find<RecordManager>(), nullptr);
}

}  // namespace
