// The shared scroll areas let the surface show through without a style sheet,
// which would put every plain control inside them on Qt's style-sheet style.

#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_side_scroll_area.h"
#include "common/ui/ov_template_strip.h"
#include "common/ui/setting_rows.h"
#include "picker/ui/calendar/picker_option_row.h"
#include "ui_test_support.h"
#include "utils/color_ops.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

bool usesStyleSheetStyle(QWidget* w) { return QLatin1String(w->style()->metaObject()->className()) == u"QStyleSheetStyle"; }

TEST(ThemedScrollAreas, PlainControlsInsideKeepTheWindowsStyle) {
  auto engine = makeUiEngine(true);
  const std::pair<const char*, std::function<QScrollArea*(Engine&, QWidget*)>> makers[] = {
      {"settings", [](Engine& e, QWidget* c) { return makeSettingsScroll(e, c); }},
      {"picker", [](Engine& e, QWidget* c) { return pickerScrollArea(e, c); }},
  };
  for (const auto& [name, make] : makers) {
    auto* content = new QWidget;
    auto* field = new QLineEdit(content);
    (new QVBoxLayout(content))->addWidget(field);
    std::unique_ptr<QScrollArea> scroll(make(*engine, content));
    scroll->resize(300, 200);
    scroll->show();
    EXPECT_TRUE(scroll->styleSheet().isEmpty()) << name;
    EXPECT_FALSE(usesStyleSheetStyle(field)) << name;
    EXPECT_FALSE(scroll->viewport()->autoFillBackground()) << name;
    EXPECT_FALSE(content->autoFillBackground()) << name;
    EXPECT_FALSE(scroll->verticalScrollBar()->styleSheet().isEmpty()) << name << ": the app's scroll bar";
  }
}

// The strip of template chips drew the window colour behind its chips, a grey
// band across a white page: the page's own colour shows between them.
TEST(ThemedScrollAreas, TheTemplateStripLetsThePageShowThrough) {
  auto engine = makeUiEngine();
  QWidget page;
  page.setAutoFillBackground(true);
  QPalette palette = page.palette();
  palette.setColor(QPalette::Window, QColor(0xFF, 0x00, 0x00));
  page.setPalette(palette);
  page.resize(400, 100);
  OvSideScrollArea* strip = makeOvTemplateStrip(*engine, {{QStringLiteral("会议记录"), QColor(0x5C, 0x6B, 0xC0), {}}}, {}, &page);
  strip->setGeometry(0, 0, 400, 84);
  page.show();
  EXPECT_FALSE(strip->viewport()->autoFillBackground());
  EXPECT_FALSE(strip->widget()->autoFillBackground());
  const QImage shot = page.grab().toImage();
  EXPECT_EQ(shot.pixelColor(200, 40).rgb(), QColor(0xFF, 0x00, 0x00).rgb());  // right of the one chip
}

// The drop-down's open list drew Qt's default scroll bar.
TEST(ThemedScrollAreas, TheDropDownListScrollsWithTheAppsBar) {
  auto engine = makeUiEngine();
  auto* combo = new QComboBox;
  for (int i = 0; i < 40; ++i) combo->addItem(QStringLiteral("选项 %1").arg(i));
  OvDropdownShell shell(*engine, combo);
  EXPECT_TRUE(combo->view()->verticalScrollBar()->styleSheet().contains(QStringLiteral("QScrollBar::handle")));
}

// The open list's item colours: the current item highlighted with primary at
// 0.06, a hovered one at the highest surface container at 0.55, text on-surface.
TEST(ThemedScrollAreas, TheDropDownListTakesTheMenuColours) {
  auto engine = makeUiEngine();
  auto* combo = new QComboBox;
  combo->addItem(QStringLiteral("选项"));
  OvDropdownShell shell(*engine, combo);
  const ColorScheme& s = engine->get<ThemeProvider>().scheme();
  const auto css = [](const QColor& c) { return c.name(QColor::HexArgb); };
  const QString sheet = combo->styleSheet();
  EXPECT_TRUE(sheet.contains(QStringLiteral("selection-background-color: ") + css(colorops::at(s.primary, 0.06))))
      << sheet.toStdString();
  EXPECT_TRUE(sheet.contains(QStringLiteral("selection-color: ") + css(s.onSurface))) << sheet.toStdString();
  EXPECT_TRUE(sheet.contains(QStringLiteral("::item:hover { background: ") + css(colorops::at(s.surfaceContainerHighest, 0.55))))
      << sheet.toStdString();
}

}  // namespace
