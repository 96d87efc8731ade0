#pragma once

#include "platform/tray_manager.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

// A status item that writes down what it was told, in order ("icon", "font
// regular 11", "style center none 0", "title ...").
struct RecordingTrayItem final : TrayItem {
  QStringList calls;
  QList<QImage> icons;
  QStringList titles;
  std::optional<QRect> rect;
  bool destroyed = false;

  void setIcon(const QImage& icon) override {
    icons << icon;
    calls << QStringLiteral("icon");
  }
  void setToolTip(const QString& text) override { calls << QStringLiteral("tooltip ") + text; }
  void setTitle(const QString& text) override {
    titles << text;
    calls << QStringLiteral("title ") + text;
  }
  void setTitleFont(const QString& weight, double size) override {
    calls << QStringLiteral("font %1 %2").arg(weight).arg(size);
  }
  void setTitleStyle(const QString& alignment, std::optional<quint32> argb, double lineSpacing) override {
    calls << QStringLiteral("style %1 %2 %3")
                 .arg(alignment, argb ? QString::number(*argb, 16) : QStringLiteral("none"))
                 .arg(lineSpacing);
  }
  void setContextMenu(const TrayMenu& menu) override { calls << QStringLiteral("menu %1").arg(menu.items.size()); }
  [[nodiscard]] std::optional<QRect> bounds() const override { return rect; }
  void destroy() override { destroyed = true; }
  [[nodiscard]] QString kindName() const override { return QStringLiteral("recording"); }
};
