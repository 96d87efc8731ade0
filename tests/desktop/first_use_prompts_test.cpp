// The first-use tip about the status item: it showed at every start, also where
// the desktop showed the item.

#include "desktop/ui/first_use_prompts.h"

#include "app/main_process_tray.h"
#include "app/shell_test_support.h"
#include "common/ui/common_dialog.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

OvModalDialog* shownTip() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<OvModalDialog*>(top); d && d->isVisible() && d->objectName() == "menu_bar_tip_dialog")
      return d;
  return nullptr;
}

TEST(MenuBarTip, ShowsOnlyWhileTheDesktopShowsNoItem) {
  const struct {
    bool registered;
    bool dismissedForGood;
    bool shown;
  } cases[] = {{true, false, false}, {false, false, true}, {false, true, false}, {true, true, false}};
  for (const auto& c : cases) {
    ShellFixture f;
    f.engine.get<SettingsManager>().set(Setting::macMenuBarTipShown, c.dismissedForGood);
    QWidget window;
    window.resize(800, 600);
    window.show();
    bool done = false;
    showMenuBarTipIfNeeded(f.engine, &window, [&] { return c.registered; }, [&] { done = true; });
    drainEvents(50);
    OvModalDialog* tip = shownTip();
    EXPECT_EQ(tip != nullptr, c.shown) << c.registered << c.dismissedForGood;
    EXPECT_EQ(done, !c.shown);
    if (tip) tip->closeWith(std::nullopt);
    drainEvents(50);
    EXPECT_TRUE(done);
  }
}

// A status item the desktop has or has not taken.
class FakeTrayItem final : public TrayItem {
 public:
  explicit FakeTrayItem(bool registered) : _registered(registered) {}
  void setIcon(const QImage&) override {}
  void setToolTip(const QString&) override {}
  void setTitle(const QString&) override {}
  void setContextMenu(const TrayMenu&) override {}
  std::optional<QRect> bounds() const override { return std::nullopt; }
  void destroy() override {}
  QString kindName() const override { return QStringLiteral("test"); }
  bool isRegistered() const override { return _registered; }

 private:
  bool _registered;
};

TEST(MenuBarTip, TheTrayTellsWhetherTheDesktopTookItsItem) {
  for (std::optional<bool> registered : {std::optional<bool>(), std::optional(false), std::optional(true)}) {
    ShellFixture f;
    auto& tray = f.engine.get<MainProcessTray>();
    f.engine.get<TrayManager>().setItemFactory([registered]() -> std::unique_ptr<TrayItem> {
      if (!registered) return nullptr;  // a desktop without a tray
      return std::make_unique<FakeTrayItem>(*registered);
    });
    tray.setup();
    EXPECT_EQ(tray.isRegistered(), registered.value_or(false));
    tray.teardown();
  }
}

}  // namespace
