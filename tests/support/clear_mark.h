#pragma once

#include "app/theme/theme_provider.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "engine/engine.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <gtest/gtest.h>

// The field's clear button is there and carries the app's close mark in the
// theme's colour (not a blank from the desktop's style).
inline void expectAppClearMark(Engine& engine, QLineEdit* field) {
  ASSERT_NE(field, nullptr);
  QAction* clear = ovClearButtonAction(field);
  ASSERT_NE(clear, nullptr) << "the field has no clear button";
  const QColor ink = engine.get<ThemeProvider>().scheme().onSurfaceVariant;
  const QImage drawn = clear->icon().pixmap(QSize(16, 16), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(drawn, ovIconPixmap(OvIcon::close, 16, ink).toImage().convertToFormat(QImage::Format_ARGB32));
}
