#pragma once

#include "common/ui/ov_anchored_popover.h"
#include "engine/engine.h"
#include "support/event_loop.h"
#include "sync/engine/sync_status_panel_model.h"
#include "sync/ui/sync_status_panel.h"
#include "sync/ui/version_conflict_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QPointer>
#include <QTest>

#include <functional>

// A window on screen with a stand-in of the sync button, where the popup opens.
struct SyncButtonWindow {
  QWidget window;
  QPushButton* anchor = new QPushButton(QStringLiteral("同步"), &window);
  SyncButtonWindow() {
    window.resize(1000, 760);
    anchor->setGeometry(8, 300, 40, 40);
    window.show();
  }
  [[nodiscard]] bool exposed() { return QTest::qWaitForWindowExposed(&window); }
};

// The conflict dialog as the app opens it: from the conflict's row of the sync
// status popup beside the window's button (the row `pick` holds for, or the
// panel's one row). The popup closes as the dialog shows; the dialog stands
// over the window and carries the choice out. None (with a failure) when it
// does not come up.
inline VersionConflictView* openConflictFromThePopup(Engine& engine, QWidget& window, QWidget* anchor,
                                                     const std::function<bool(const SyncPanelRow&)>& pick = {}) {
  openSyncStatusPanel(engine, anchor);
  QPointer<OvAnchoredPopover> popover(OvAnchoredPopover::openOn(&window));
  EXPECT_TRUE(popover) << "the popup opened";
  if (!popover) return nullptr;
  auto* panel = popover->findChild<SyncStatusPanel*>();
  qsizetype row = -1;
  EXPECT_TRUE(panel && waitUntil([&] {
                const QList<SyncPanelRow>& rows = panel->list()->rows();
                row = -1;
                for (qsizetype i = 0; i < rows.size() && row < 0; ++i)
                  if (rows[i].conflict && (pick ? pick(rows[i]) : rows.size() == 1)) row = i;
                return row >= 0 && panel->list()->statusLines().size() == rows.size();
              }));
  if (!panel || row < 0) return nullptr;
  // The rows stand one under the other from the list's top, 4 below the viewport's.
  double top = 4;
  for (qsizetype i = 0; i < row; ++i) top += syncPanelRowHeight(panel->list()->statusLines()[i]);
  const SyncPanelRowGeometry g =
      syncPanelRowGeometry(top, panel->list()->viewport()->width(), panel->list()->statusLines()[row], true, 30);
  EXPECT_EQ(panel->list()->toolTipAt(g.retry.center().toPoint()), "处理冲突");
  QTest::mouseClick(panel->list()->viewport(), Qt::LeftButton, {}, g.retry.center().toPoint());
  QPointer<VersionConflictView> view;
  const bool shown = waitUntil([&] {
    view = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("version_conflict_dialog") && top->isVisible())
        view = top->findChild<VersionConflictView*>();
    return view && view->ready() && popover.isNull();
  });
  EXPECT_TRUE(shown) << "the dialog stays open, with both versions, after the popup closed";
  if (!shown) return nullptr;
  EXPECT_EQ(view->window()->parentWidget(), &window);
  return view;
}
