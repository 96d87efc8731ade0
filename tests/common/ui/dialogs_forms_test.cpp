#include "common/ui/common_dialog.h"
#include "common/ui/name_color_form.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_dismiss_keyboard_region.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "settings/settings_manager.h"
#include "common/ui/reminder_mode_selector_row.h"
#include "common/ui/ui_test_support.h"
#include "support/event_loop.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>

namespace {

struct Window {
  Window() {
    widget.resize(800, 600);
    widget.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
  }
  QWidget widget;
};

// The title's tile is the error container with the bin in its own colour; the
// message, escaped, stands at a line height of 1.5.
TEST(ConfirmDelete, TileColoursAndMessageLineHeight) {
  auto engine = makeUiEngine();
  Window window;
  const QString message = QStringLiteral("确定要删除「<b>春节</b>」吗？");
  auto* dialog = CommonDialog::confirmDelete(*engine, &window.widget, message, QStringLiteral("删除节日"), nullptr);
  drainEvents();
  auto* form = dialog->findChild<DeleteConfirmDialog*>();
  ASSERT_NE(form, nullptr);
  auto* body = form->findChild<QLabel*>(QStringLiteral("delete_confirm_message"));
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->text().contains(QStringLiteral("line-height:21.00px"))) << "1.5 times 14 px";
  EXPECT_TRUE(body->text().contains(message.toHtmlEscaped()));
  EXPECT_EQ(body->accessibleName(), message);
  const ColorScheme& s = engine->get<ThemeProvider>().scheme();
  const QImage shot = form->grab().toImage();
  // The tile (36 × 36) opens the title row: a pixel near its corner is its fill.
  EXPECT_EQ(QColor(shot.pixel(5, 18)).rgb(), s.errorContainer.rgb());
  bool binInItsColour = false;
  for (int x = 8; x < 28 && !binInItsColour; ++x)
    for (int y = 8; y < 28 && !binInItsColour; ++y) binInItsColour = QColor(shot.pixel(x, y)).rgb() == s.onErrorContainer.rgb();
  EXPECT_TRUE(binInItsColour);
  saveScreenshot(dialog->grab(), QStringLiteral("dialog_delete_tile"));
  dialog->reject();
}

TEST(ConfirmDelete, OnlyTheDeleteButtonAnswersTrue) {
  auto engine = makeUiEngine();
  Window window;
  const auto open = [&](std::optional<bool>& answer) {
    auto* dialog = CommonDialog::confirmDelete(*engine, &window.widget, QStringLiteral("确定要删除吗？"),
                                               QStringLiteral("删除"), [&](bool ok) { answer = ok; });
    drainEvents();
    return dialog;
  };
  std::optional<bool> answer;
  open(answer)->findChild<DeleteConfirmDialog*>()->deleteButton()->click();
  EXPECT_EQ(answer, std::optional<bool>(true));

  answer.reset();
  open(answer)->findChild<DeleteConfirmDialog*>()->cancelButton()->click();
  EXPECT_EQ(answer, std::optional<bool>(false));

  answer.reset();
  QTest::keyClick(open(answer), Qt::Key_Escape);  // Escape: false, never none
  EXPECT_EQ(answer, std::optional<bool>(false));

  answer.reset();
  auto* dialog = open(answer);
  QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));  // the dimmed area outside the card
  EXPECT_EQ(answer, std::optional<bool>(false));

  // Enter takes the default, "取消": nothing that cannot be undone happens on a key.
  answer.reset();
  auto* keyed = open(answer);
  EXPECT_TRUE(keyed->findChild<DeleteConfirmDialog*>()->cancelButton()->isDefault());
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : keyed, Qt::Key_Return);
  EXPECT_EQ(answer, std::optional<bool>(false));
}

TEST(TextInput, TrimsValidatesOnSubmitAndCancels) {
  auto engine = makeUiEngine();
  Window window;
  std::optional<std::optional<QString>> answer;
  auto* dialog = CommonDialog::textInput(*engine, &window.widget, QStringLiteral("  旧名  "), QStringLiteral("名称"),
                                         QStringLiteral("重命名"), [&](std::optional<QString> v) { answer = v; });
  drainEvents();
  auto* form = dialog->findChild<OvTextInputForm*>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->confirmButton()->text(), QStringLiteral("保存"));  // the default confirm text
  EXPECT_TRUE(waitUntil([&] { return form->field()->hasFocus(); }, 1000));
  // A filled field still says what it holds: its label stands above it.
  auto* label = form->findChild<QLabel*>(QStringLiteral("text_input_field_label"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("名称"));
  EXPECT_TRUE(label->isVisible());
  EXPECT_LT(label->geometry().bottom(), form->field()->geometry().top());
  EXPECT_EQ(form->field()->accessibleName(), QStringLiteral("名称"));
  saveScreenshot(dialog->grab(), QStringLiteral("dialog_text_input"));

  // Blanks only: the message shows, nothing is answered; typing does not validate.
  form->field()->setText(QStringLiteral("   "));
  QTest::keyClick(form->field(), Qt::Key_Return);
  EXPECT_FALSE(answer.has_value());
  EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("内容不能为空"));
  EXPECT_TRUE(form->errorLabel()->isVisible());
  form->field()->setText(QStringLiteral(" 新名字 "));
  QTest::keyClick(form->field(), Qt::Key_Return);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral("新名字")));

  // Cancelled with Escape: no text.
  answer.reset();
  auto* second = CommonDialog::textInput(*engine, &window.widget, QString(), QStringLiteral("名称"),
                                         QStringLiteral("新建"), [&](std::optional<QString> v) { answer = v; },
                                         QStringLiteral("确定"), 4);
  drainEvents();
  auto* limited = second->findChild<OvTextInputForm*>();
  EXPECT_EQ(limited->confirmButton()->text(), QStringLiteral("确定"));
  EXPECT_EQ(limited->field()->maxLength(), 4);
  QTest::keyClick(second, Qt::Key_Escape);
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->has_value());
}

TEST(NameColorForm, PaletteSaveAndSavingState) {
  auto engine = makeUiEngine();
  QList<QColor> picked;
  int saves = 0;
  auto* name = new QLineEdit;
  NameColorForm form(*engine, {name}, CommonColorPalette::presetColors().at(0), [&](const QColor& c) { picked << c; },
                     [&] { ++saves; });
  form.resize(form.sizeHint().expandedTo({360, 200}));
  form.show();
  drainEvents();
  CommonColorPalette* palette = form.palette();
  palette->swatches().at(2)->click();
  ASSERT_EQ(picked.size(), 1);
  EXPECT_EQ(picked[0], CommonColorPalette::presetColors().at(2));
  form.saveButton()->click();
  EXPECT_EQ(saves, 1);

  form.setSaving(true);
  EXPECT_EQ(form.saveButton()->text(), QStringLiteral("保存中…"));
  EXPECT_FALSE(form.saveButton()->isEnabled());
  ASSERT_NE(form.cancelButton(), nullptr);
  EXPECT_FALSE(form.cancelButton()->isEnabled());
  leftClick(palette->swatches().at(3), QPointF(18, 18));
  EXPECT_EQ(picked.size(), 1);  // the palette is locked while saving
  form.setSaving(false);
  EXPECT_EQ(form.saveButton()->text(), QStringLiteral("保存"));
}

// The buttons stand in one run at the trailing edge, 8 apart, extra actions
// first in their order; a form too narrow for them wraps them onto a further
// run 4 below, still ending at the trailing edge.
TEST(NameColorForm, ButtonsEndAtTheTrailingEdgeAndWrap) {
  auto engine = makeUiEngine();
  NameColorForm form(*engine, {new QLineEdit}, CommonColorPalette::presetColors().at(0), nullptr, [] {});
  auto* remove = new OvButton(*engine, OvButton::Kind::text, QStringLiteral("删除"));
  auto* more = new OvButton(*engine, OvButton::Kind::text, QStringLiteral("导出"));
  form.addAction(remove);
  form.addAction(more);
  OvButton* cancel = form.cancelButton();
  OvButton* save = form.saveButton();
  ASSERT_NE(cancel, nullptr);
  form.resize(400, form.heightForWidth(400) > 0 ? form.heightForWidth(400) : 300);
  form.show();
  drainEvents();
  const QList<QWidget*> order{remove, more, cancel, save};
  for (int i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(order[i]->y(), save->y());
    if (i > 0) EXPECT_EQ(order[i]->x(), order[i - 1]->geometry().right() + 1 + 8);
  }
  EXPECT_EQ(save->geometry().right(), form.width() - 1);

  const int narrow = save->width() + cancel->width() + 8 + 4;
  form.resize(narrow, 400);
  drainEvents();
  EXPECT_EQ(cancel->y(), save->y());
  EXPECT_GE(cancel->y(), more->geometry().bottom() + 1 + 4);
  EXPECT_EQ(save->geometry().right(), form.width() - 1);
  EXPECT_GE(save->width(), save->sizeHint().width());  // not squeezed
}

TEST(ReminderModeSelectorRow, ReportsChoiceAndOpensSettings) {
  auto engine = makeUiEngine();
  QVariant chosen;
  int settings = 0;
  ReminderModeSelectorRow row(*engine, QStringLiteral("提醒"), 0,
                              {{0, QStringLiteral("通知")}, {1, QStringLiteral("闹钟")}},
                              [&](const QVariant& v) { chosen = v; }, [&] { ++settings; });
  row.resize(row.sizeHint().expandedTo({320, 36}));
  row.show();
  drainEvents();
  OvSegmentedControl* selector = row.selector();
  leftClick(selector, QPointF(selector->width() * 0.75, selector->height() / 2.0));
  EXPECT_EQ(chosen, QVariant(1));
  ASSERT_NE(row.settingsButton(), nullptr);
  leftClick(row.settingsButton(), row.settingsButton()->rect().center());
  EXPECT_EQ(settings, 1);

  ReminderModeSelectorRow plain(*engine, QStringLiteral("提醒"), 0, {{0, QStringLiteral("通知")}}, nullptr);
  EXPECT_EQ(plain.settingsButton(), nullptr);  // no callback, no gear
}

TEST(OvDismissKeyboardRegion, EmptyClickOutsideDropsTheFocus) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* form = new QWidget;
  auto* formLayout = new QVBoxLayout(form);
  auto* field = new QLineEdit;
  formLayout->addWidget(field);
  auto* region = new OvDismissKeyboardRegion(form);
  layout->addWidget(region);
  auto* otherField = new QLineEdit;
  auto* text = new QLabel(QStringLiteral("说明文字"));
  auto* button = new QPushButton(QStringLiteral("按钮"));
  auto* blank = new QWidget;
  blank->setMinimumHeight(80);
  for (QWidget* w : std::initializer_list<QWidget*>{otherField, text, button, blank}) layout->addWidget(w);
  window.resize(300, 320);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  const auto focusField = [&] {
    field->setFocus(Qt::OtherFocusReason);
    return waitUntil([&] { return field->hasFocus(); }, 1000);
  };

  ASSERT_TRUE(focusField());
  QTest::mouseClick(text, Qt::LeftButton, {}, text->rect().center());  // a paragraph of text keeps it
  EXPECT_TRUE(field->hasFocus());
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());  // a control takes it as usual
  EXPECT_TRUE(field->hasFocus() || button->hasFocus());

  ASSERT_TRUE(focusField());
  QTest::mouseClick(otherField, Qt::LeftButton, {}, otherField->rect().center());  // focus moves on
  EXPECT_TRUE(otherField->hasFocus());

  ASSERT_TRUE(focusField());
  QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(2, 2));  // inside the region: nothing happens
  EXPECT_TRUE(field->hasFocus());

  QTest::mouseClick(blank, Qt::LeftButton, {}, blank->rect().center());  // empty and outside: dropped
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
  EXPECT_FALSE(field->hasFocus());
}

TEST(OvScrollBars, ThinThemedAndFollowTheTheme) {
  auto engine = makeUiEngine();
  QScrollArea area;
  auto* tall = new QWidget;
  tall->setMinimumSize(100, 2000);
  area.setWidget(tall);
  styleOvScrollBars(*engine, &area);
  area.resize(200, 300);
  area.show();
  drainEvents();
  QScrollBar* bar = area.verticalScrollBar();
  EXPECT_EQ(bar->sizeHint().width(), 10);
  // No arrow buttons: the step controls take no room.
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = Qt::Vertical;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.pageStep = bar->pageStep();
  option.sliderPosition = bar->sliderPosition();
  EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar).isEmpty());

  const auto handleColour = [&] { return engine->get<ThemeProvider>().scheme().onSurface; };
  const auto mentions = [&](const QColor& c) {
    return bar->styleSheet().contains(QStringLiteral("rgba(%1,%2,%3,").arg(c.red()).arg(c.green()).arg(c.blue()));
  };
  const QColor light = handleColour();
  EXPECT_TRUE(mentions(light));
  engine->get<SettingsManager>().setThemeMode(AppThemeMode::dark);
  EXPECT_NE(handleColour(), light);
  EXPECT_TRUE(mentions(handleColour()));
  EXPECT_FALSE(mentions(light));
}

}  // namespace
