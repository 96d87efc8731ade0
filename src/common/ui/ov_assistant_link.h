#pragma once

#include "common/ui/ov_widget.h"

#include <QTimer>

#include <functional>

// A link that hands a task to the assistant: a magic wand and the link text,
// or while the assistant works a small spinner and "正在分解任务...".
class OvAssistantLink final : public OvWidget {
  Q_OBJECT

 public:
  OvAssistantLink(Engine& engine, QString linkText, QWidget* parent = nullptr);

  std::function<void()> onTap;
  static inline const QString busyText = QStringLiteral("正在分解任务...");

  [[nodiscard]] bool isBusy() const { return _busy; }
  void setBusy(bool busy);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QString _linkText;
  QTimer _spin;
  int _angle = 0;
  bool _busy = false;
};
