#pragma once

#include "settings/cloud_sync_status_port.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class Engine;
class QAbstractButton;
class QPainter;
class QRectF;

// A sync the user asked for, with its feedback: "云同步已关闭" when the device
// switch is off, the sign-in first when there is no session (nothing more when
// the user declines), and "刚刚已尝试同步，请稍后再刷新" when nothing ran.
void runManualSyncWithFeedback(Engine& engine, QWidget* context);

// The sync status button's behaviour on the button a toolbar makes (the
// desktop rail's): its cloud icon follows the overall status, its tooltip
// the status text; a click syncs (or, when something failed, opens the panel)
// and a right click opens the panel. It follows the engine and the session
// from its creation until its button goes.
class SyncStatusButton final : public QObject {
  Q_OBJECT

 public:
  // `setSelected` marks the button while it syncs.
  SyncStatusButton(Engine& engine, QAbstractButton* button, std::function<void(bool selected)> setSelected);

  // The icon's size on the rail and in the toolbars.
  static constexpr int iconSize = 20;
  // Paints the icon (`iconSize`, in `color`) centred in `area`.
  void paintIcon(QPainter& painter, const QRectF& area, const QColor& color) const;
  void onTap();
  void openPanel();
  [[nodiscard]] SyncStatusGlobal status() const;
  [[nodiscard]] bool sessionExpired() const;

 private:
  void refresh();

  Engine& _engine;
  QPointer<QAbstractButton> _button;
  std::function<void(bool)> _setSelected;
  QTimer _spinTimer;
  QElapsedTimer _spinClock;
  // The status as of the last refresh, which every change of the queue, the
  // session and the settings brings: the icon paints it without asking the
  // whole queue again at each frame.
  SyncStatusGlobal _shown = SyncStatusGlobal::allSynced;
};
