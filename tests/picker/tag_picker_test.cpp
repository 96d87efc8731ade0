#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "picker/ui/tag_item_grid.h"
#include "picker/ui/tag_picker.h"
#include "picker_test_support.h"
#include "support/clear_mark.h"
#include "support/event_loop.h"
#include "support/text.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QLineEdit>
#include <QFrame>
#include <QVBoxLayout>
#include <map>
#include <QTest>
#include <gtest/gtest.h>

namespace {

std::vector<TagItemPtr> sampleTags() {
  std::vector<TagItemPtr> items;
  const char* names[] = {"工作", "生活", "学习", "健身", "旅行计划", "读书笔记", "家庭", "财务"};
  const QRgb colors[] = {0xF44336, 0x4CAF50, 0x2196F3, 0xFF9800, 0x9C27B0, 0x795548, 0xE91E63, 0x009688};
  for (int i = 0; i < 8; ++i)
    items.push_back(makeTagItem(q(names[i]), {.id = QString::number(i + 1), .count = i * 3, .color = QColor(colors[i])}));
  return items;
}

struct TagRun {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<QWidget> host;
  std::vector<QStringList> selected;
  int closed = 0;
  OvModalDialog* dialog = nullptr;
  TagPickerWidget* widget = nullptr;
};

std::unique_ptr<TagRun> openTags(int width, bool multi, bool dark = false) {
  auto run = std::make_unique<TagRun>();
  run->engine = makeUiEngine(dark);
  run->host = makePickerHost(*run->engine, width, 760);
  auto* r = run.get();
  TagPickerModel::Callbacks c;
  c.onSelect = [r](const QStringList& n, TagPickerModel::Done done) {
    r->selected.push_back(n);
    done();
  };
  c.onCreate = [](const QString&, std::function<void(bool)> done) { done(true); };
  c.onRename = [](const QString&, const QString&, std::function<void(bool)> done) { done(true); };
  c.onRemove = [](const QString&, std::function<void(bool)> done) { done(true); };
  run->dialog = TagPicker::show(*run->engine, run->host.get(), sampleTags(),
                                {.multiSelect = multi, .hintText = q("搜索或创建标签"), .title = q("选择标签"),
                                 .initSelect = QStringList{q("生活")}, .showItemColor = true},
                                c, [r] { ++r->closed; });
  run->widget = run->dialog->findChild<TagPickerWidget*>();
  return run;
}

TEST(TagPicker, WidthChoosesDialogOrSheet) {
  auto sheet = openTags(600, false);
  EXPECT_EQ(sheet->dialog->card()->width(), 600);
  auto dialog = openTags(601, false);
  EXPECT_EQ(dialog->dialog->card()->width(), 420);
}

// The dialog stood 560 high around a handful of tags: 560 is its limit, and
// only a longer list scrolls inside it.
TEST(TagPicker, TheDialogIsAsTallAsItsTagsUpToItsLimit) {
  auto few = openTags(800, true);
  ASSERT_NE(few->widget, nullptr);
  const int fewHeight = few->widget->height();
  EXPECT_LT(fewHeight, 520);
  EXPECT_EQ(fewHeight, few->widget->preferredHeight(380));
  // A search that matches nothing shows the short empty state: the dialog follows.
  few->widget->searchField()->setText(q("没有这个"));
  EXPECT_NE(few->widget->height(), fewHeight);
  EXPECT_EQ(few->widget->height(), std::min(520, few->widget->preferredHeight(380)));

  auto engine = makeUiEngine(false);
  auto host = makePickerHost(*engine, 800, 760);
  std::vector<TagItemPtr> many;
  for (int i = 0; i < 120; ++i) many.push_back(makeTagItem(QStringLiteral("标签%1").arg(i), {.id = QString::number(i)}));
  auto* dialog = TagPicker::show(*engine, host.get(), many, {.multiSelect = true, .hintText = q("搜索标签"), .title = q("选择标签")},
                                 {}, {});
  auto* widget = dialog->findChild<TagPickerWidget*>();
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->height(), 520);
}

TEST(TagPicker, SearchCreateAndTap) {
  auto run = openTags(800, false);
  ASSERT_NE(run->widget, nullptr);
  EXPECT_FALSE(run->widget->searchField()->hasFocus());
  EXPECT_EQ(run->widget->countLabel()->text(), q("8 个标签"));
  run->widget->searchField()->setText(q("出差"));
  EXPECT_EQ(run->widget->countLabel()->text(), q("0 个结果"));
  EXPECT_TRUE(run->widget->createChip()->isVisible());
  // A plus icon before the text, not a plus sign in it.
  EXPECT_EQ(run->widget->createChip()->text(), q("创建「出差」"));
  EXPECT_FALSE(run->widget->createChip()->icon().isNull());
  EXPECT_EQ(run->widget->pill()->text(), q("1 已选"));
  EXPECT_FALSE(run->widget->emptyState()->isVisible());
  QTest::mouseClick(run->widget->createChip(), Qt::LeftButton);
  ASSERT_EQ(run->selected.size(), 1u);
  EXPECT_EQ(run->selected[0], QStringList{q("出差")});
  EXPECT_FALSE(run->dialog->isVisible());
  EXPECT_EQ(run->closed, 1);

  auto tap = openTags(800, false);
  auto* grid = tap->widget->grid();
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->chipRect(2).center().toPoint());
  ASSERT_EQ(tap->selected.size(), 1u);
  EXPECT_EQ(tap->selected[0], QStringList{q("学习")});
}

TEST(TagPicker, MultipleModeConfirms) {
  auto run = openTags(800, true);
  auto* grid = run->widget->grid();
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->chipRect(0).center().toPoint());
  EXPECT_EQ(run->widget->confirmButton()->text(), q("确定（已选 2）"));
  QTest::mouseClick(run->widget->confirmButton(), Qt::LeftButton);
  ASSERT_EQ(run->selected.size(), 1u);
  EXPECT_EQ(run->selected[0], (QStringList{q("生活"), q("工作")}));
}

TEST(TagPicker, SheetHeightLeavesRoomForTheKeyboard) {
  const struct {
    double window, top, keyboard, height;
  } cases[] = {
      {800, 0, 0, 576},    // 72 % of the window
      {800, 0, 300, 432},  // 54 % while a keyboard is up
      {800, 40, 380, 356}, // what is left above the keyboard, 24 to spare
      {400, 0, 300, 260},  // never under 260
      {300, 0, 0, 260},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(TagPickerModel::sheetHeight(c.window, c.top, c.keyboard), c.height)
        << c.window << " " << c.top << " " << c.keyboard;
}

TEST(TagPicker, TheSheetRisesAboveAKeyboardAndComesBackDown) {
  auto run = openTags(420, false);
  drainEvents();
  const int windowHeight = run->dialog->height();
  QWidget* card = run->dialog->card();
  EXPECT_EQ(card->geometry().bottom(), windowHeight - 1);
  EXPECT_EQ(run->widget->height(), int(TagPickerModel::sheetHeight(windowHeight, 0, 0)) - 16);

  TagPicker::placeAboveKeyboard(run->dialog, run->widget, 300, true);
  const int raisedHeight = int(TagPickerModel::sheetHeight(windowHeight, 0, 300)) - 16;
  EXPECT_TRUE(waitUntil([&] { return run->widget->height() == raisedHeight; }, 2000));
  drainEvents();
  EXPECT_EQ(card->geometry().bottom(), windowHeight - 301);
  TagPicker::placeAboveKeyboard(run->dialog, run->widget, 0, false);
  drainEvents();
  EXPECT_EQ(card->geometry().bottom(), windowHeight - 1);
}

TEST(TagPicker, NothingMatchingShowsTheCrossedOutTagIcon) {
  // Without a way to create, a text that matches nothing leaves the empty state.
  TagPickerModel::Callbacks none;
  auto engine = makeUiEngine(false);
  auto host = makePickerHost(*engine, 800, 760);
  auto* dialog = TagPicker::show(*engine, host.get(), sampleTags(), {.title = q("选择标签")}, none);
  auto* widget = dialog->findChild<TagPickerWidget*>();
  widget->searchField()->setText(q("不存在"));
  EXPECT_TRUE(widget->emptyState()->isVisible());
  ASSERT_NE(widget->emptyIcon(), nullptr);
  EXPECT_TRUE(widget->emptyIcon()->isVisible());
  EXPECT_FALSE(widget->emptyIcon()->pixmap().isNull());
}

// "清除当前标签" carries a crossed-out tag; a tag's long-press sheet names the tag
// with the search text highlighted, gives 重命名 and 删除 their icons (删除 in the
// error colour) and sets 取消 apart under a divider.
TEST(TagPicker, TheClearButtonAndTheManageSheetCarryTheirIcons) {
  auto run = openTags(800, false);
  ASSERT_NE(run->widget, nullptr);
  ASSERT_TRUE(run->widget->clearButton()->isVisible());
  EXPECT_FALSE(run->widget->clearButton()->icon().isNull());
  expectAppClearMark(*run->engine, run->widget->searchField());
  run->widget->searchField()->setText(q("生"));
  const TagItemPtr tag = run->widget->model().filteredData().front();
  ASSERT_EQ(tag->name, q("生活"));
  run->widget->showManageSheet(tag);
  drainEvents();
  const auto names = run->host->findChildren<QLabel*>(QStringLiteral("tag-picker-manage-name"));
  ASSERT_EQ(names.size(), 1);
  EXPECT_EQ(names[0]->textFormat(), Qt::RichText);
  EXPECT_TRUE(names[0]->text().contains(QStringLiteral("\">%1</span>%2").arg(q("生"), q("活")))) << names[0]->text().toStdString();
  QWidget* sheet = names[0]->parentWidget();
  std::map<QString, OvButton*> entries;
  for (auto* b : sheet->findChildren<OvButton*>()) entries[b->text()] = b;
  ASSERT_TRUE(entries.count(q("重命名")) && entries.count(q("取消")));
  EXPECT_FALSE(entries[q("重命名")]->icon().isNull());
  EXPECT_TRUE(entries[q("取消")]->icon().isNull());
  ASSERT_TRUE(entries.count(q("删除")));
  EXPECT_FALSE(entries[q("删除")]->icon().isNull());
  const auto* column = static_cast<QVBoxLayout*>(sheet->layout());
  const int cancelAt = column->indexOf(entries[q("取消")]);
  ASSERT_GT(cancelAt, 0);
  EXPECT_NE(qobject_cast<QFrame*>(column->itemAt(cancelAt - 1)->widget()), nullptr);
}

TEST(TagPicker, AFailedCreationSaysSoForFourSecondsAndStaysOpen) {
  auto engine = makeUiEngine(false);
  auto host = makePickerHost(*engine, 800, 760);
  TagPickerModel::Callbacks c;
  c.onSelect = [](const QStringList&, TagPickerModel::Done done) { done(); };
  c.onCreate = [](const QString&, std::function<void(bool)>) { throw std::runtime_error("disk full"); };
  auto* dialog = TagPicker::show(*engine, host.get(), sampleTags(), {.title = q("选择标签")}, c);
  auto* widget = dialog->findChild<TagPickerWidget*>();
  widget->searchField()->setText(q("出差"));
  QTest::mouseClick(widget->createChip(), Qt::LeftButton);
  auto& feedback = engine->get<AdaptiveOperationFeedback>();
  EXPECT_EQ(feedback.currentMessage(), q("创建标签失败，请重试"));
  EXPECT_EQ(feedback.currentDurationMs(), 4000);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(widget->createChip()->isEnabled());
}

TEST(TagPicker, Screenshots) {
  for (bool dark : {false, true}) {
    const QString theme = dark ? q("dark") : q("light");
    auto desk = openTags(900, true, dark);
    drainEvents(50);
    savePickerScreenshot(desk->host.get(), q("picker_tags_dialog_") + theme);
    desk->widget->searchField()->setText(q("计划"));
    desk->widget->showManageSheet(desk->widget->model().filteredData().front());
    drainEvents(50);
    savePickerScreenshot(desk->host.get(), q("picker_tags_manage_sheet_") + theme);
    auto phone = openTags(420, false, dark);
    phone->widget->searchField()->setText(q("计划"));
    drainEvents(50);
    savePickerScreenshot(phone->host.get(), q("picker_tags_sheet_") + theme);
    phone->widget->searchField()->setText(q("没有这个"));
    TagPicker::placeAboveKeyboard(phone->dialog, phone->widget, 280, false);
    drainEvents(50);
    savePickerScreenshot(phone->host.get(), q("picker_tags_sheet_keyboard_") + theme);
  }
}

// A screen reader hears each chip as a button "标签 " and its name, selected or
// not, and its press taps the chip.
TEST(TagItemGrid, EachChipIsAButtonWithItsSelectedState) {
  auto engine = makeUiEngine();
  std::vector<TagItemPtr> items = sampleTags();
  items[1]->select = true;
  QStringList tapped;
  TagItemGrid::Config config;
  config.onTap = [&](const TagItemPtr& item) { tapped << item->name; };
  TagItemGrid grid(*engine, items, config);
  grid.resize(420, grid.heightForWidth(420));
  grid.show();
  QAccessibleInterface* whole = QAccessible::queryAccessibleInterface(&grid);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->childCount(), 8);
  QAccessibleInterface* second = whole->child(1);
  EXPECT_EQ(second->role(), QAccessible::Button);
  EXPECT_EQ(second->text(QAccessible::Name), q("标签 生活"));
  EXPECT_TRUE(second->state().selected);
  EXPECT_FALSE(whole->child(0)->state().selected);
  ASSERT_TRUE(second->actionInterface());
  second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(tapped, QStringList{q("生活")});
}

// A chip that becomes selected moves to its selected look over 180 ms, from
// the look it had, and stands still after; without animations it is at once.
TEST(TagItemGrid, AChipEasesIntoItsSelectedLook) {
  auto engine = makeUiEngine();
  engine->get<ThemeProvider>().setAnimationsEnabled(true);
  std::vector<TagItemPtr> items = sampleTags();
  TagItemGrid grid(*engine, items, {});
  grid.resize(420, grid.heightForWidth(420));
  grid.show();
  drainEvents(20);
  const auto fill = [&] {
    const QImage image = grid.grab().toImage();
    const QPointF at = grid.chipRect(0).topLeft() + QPointF(4, grid.chipRect(0).height() / 2);
    return image.pixelColor((at * image.devicePixelRatio()).toPoint());
  };
  const QColor off = fill();
  EXPECT_EQ(grid.shownSelection(0), 0.0);
  items[0]->select = true;
  grid.update();
  drainEvents(1);
  QTest::qWait(60);
  const double midway = grid.shownSelection(0);
  EXPECT_GT(midway, 0.0);
  EXPECT_LT(midway, 1.0);
  QTest::qWait(250);
  EXPECT_EQ(grid.shownSelection(0), 1.0);
  const QColor on = fill();
  EXPECT_NE(on, off);
  // Back, with animations off: at once.
  engine->get<ThemeProvider>().setAnimationsEnabled(false);
  items[0]->select = false;
  grid.repaint();
  EXPECT_EQ(grid.shownSelection(0), 0.0);
  EXPECT_EQ(fill(), off);
}

}  // namespace
