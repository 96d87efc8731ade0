#include "picker/tag_item.h"
#include "picker/tag_picker_model.h"
#include "support/text.h"

#include <gtest/gtest.h>

namespace {

std::vector<TagItemPtr> tags(std::initializer_list<const char*> names) {
  std::vector<TagItemPtr> items;
  for (const char* n : names) items.push_back(makeTagItem(q(n)));
  return items;
}

QStringList names(const std::vector<TagItemPtr>& items) {
  QStringList list;
  for (const auto& i : items) list << i->name;
  return list;
}

// An owner that answers at once and records what it was told.
struct Owner {
  std::vector<QStringList> selected;
  std::vector<QStringList> selectedIds;
  int closes = 0;
  std::vector<QString> messages;
  TagPickerModel::Callbacks callbacks() {
    TagPickerModel::Callbacks c;
    c.onSelect = [this](const QStringList& n, TagPickerModel::Done done) {
      selected.push_back(n);
      done();
    };
    return c;
  }
  void attach(TagPickerModel& m) {
    m.closePicker = [this] { ++closes; };
    m.showMessage = [this](const QString& text, int) { messages.push_back(text); };
  }
};

TEST(TagItem, KeysAndDefaults) {
  const TagItem a(q("a"), {.id = q("x"), .selectionIds = {q("x"), q("y"), q("x")}});
  EXPECT_EQ(a.id(), q("x"));
  EXPECT_EQ(a.selectionIds(), (QStringList{q("x"), q("y")}));
  const TagItem b(q("a"));
  EXPECT_EQ(b.id(), q("a"));
  EXPECT_EQ(b.selectionIds(), QStringList{q("a")});
  EXPECT_EQ(b.count, 0);
  EXPECT_FALSE(b.select);
}

TEST(TagGridLayout, ColumnsAndWidths) {
  EXPECT_EQ(TagGridLayout::columnCount(300, 54.0, 5, 6), 5);
  EXPECT_DOUBLE_EQ(TagGridLayout::chipWidth(300, 5, 6), 55.2);
  EXPECT_EQ(TagGridLayout::columnCount(40, 54.0, 5, 6), 1);
  EXPECT_EQ(TagGridLayout::columnCount(561, std::nullopt, 5, 6), 3);
  EXPECT_EQ(TagGridLayout::columnCount(560, std::nullopt, 5, 6), 5);
  EXPECT_EQ(TagGridLayout::columnCount(560, 0.0, 4, 6), 4);
}

TEST(TagPickerModel, SingleModeTapSavesAndSelectedTapClears) {
  Owner owner;
  TagPickerModel m(tags({"工作", "生活"}), {.multiSelect = false, .title = q("设置标签"), .initSelect = QStringList{q("工作")}},
                   owner.callbacks());
  owner.attach(m);
  EXPECT_EQ(m.subtitle(), q("点选即保存"));
  EXPECT_TRUE(m.allData()[0]->select);
  m.tap(m.allData()[0]);
  ASSERT_EQ(owner.selected.size(), 1u);
  EXPECT_TRUE(owner.selected[0].isEmpty());
  EXPECT_EQ(owner.closes, 1);
  Owner other;
  TagPickerModel n(tags({"工作", "生活"}), {.multiSelect = false}, other.callbacks());
  other.attach(n);
  n.tap(n.allData()[1]);
  EXPECT_EQ(other.selected.at(0), QStringList{q("生活")});
}

TEST(TagPickerModel, MultipleIdModeKeepsTapOrderAndDropsEveryKey) {
  std::vector<QStringList> reported;
  TagPickerModel::Callbacks c;
  c.onSelectIds = [&](const QStringList& ids, TagPickerModel::Done done) {
    reported.push_back(ids);
    done();
  };
  std::vector<TagItemPtr> items = {makeTagItem(q("A"), {.id = q("1"), .selectionIds = {q("s1")}}),
                                   makeTagItem(q("B"), {.id = q("2")}), makeTagItem(q("C"), {.id = q("3")})};
  TagPickerModel m(items, {.multiSelect = true, .initSelectIds = QStringList{q("s1")}}, c);
  int closes = 0;
  m.closePicker = [&] { ++closes; };
  EXPECT_TRUE(m.isIdMode());
  EXPECT_FALSE(m.hasInlineManageActions());
  EXPECT_TRUE(items[0]->select);
  m.tap(items[2]);
  m.tap(items[1]);
  EXPECT_EQ(m.selectedTags(), (QStringList{q("s1"), q("3"), q("2")}));
  m.tap(items[0]);  // deselecting removes every key of the chip
  EXPECT_EQ(m.selectedTags(), (QStringList{q("3"), q("2")}));
  EXPECT_EQ(m.confirmText(), q("确定（已选 2）"));
  m.confirmAndClose();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], (QStringList{q("3"), q("2")}));
  EXPECT_EQ(closes, 1);
}

TEST(TagPickerModel, UnknownInitialNamesCountAndStay) {
  Owner owner;
  TagPickerModel m(tags({"a", "b"}), {.multiSelect = true, .initSelect = QStringList{q("gone"), q("a")}}, owner.callbacks());
  owner.attach(m);
  EXPECT_EQ(m.selectedCount(), 2);
  EXPECT_EQ(m.pillText(), q("2 已选"));
  m.confirmAndClose();
  EXPECT_EQ(owner.selected.at(0), (QStringList{q("gone"), q("a")}));
  Owner clearing;
  TagPickerModel c(tags({"a"}), {.multiSelect = true, .initSelect = QStringList{q("a")}}, clearing.callbacks());
  clearing.attach(c);
  c.clearAndClose();
  EXPECT_TRUE(clearing.selected.at(0).isEmpty());
  EXPECT_EQ(clearing.closes, 1);
}

TEST(TagPickerModel, SearchAndCreateChip) {
  Owner owner;
  auto cb = owner.callbacks();
  cb.onCreate = [](const QString&, std::function<void(bool)> done) { done(true); };
  TagPickerModel m(tags({"Work", "work trip", "home"}), {.hintText = q("搜索标签")}, cb);
  owner.attach(m);
  EXPECT_EQ(m.searchHint(), q("搜索或输入新标签名"));
  m.setSearchText(q("WORK"));
  EXPECT_EQ(names(m.filteredData()), (QStringList{q("Work"), q("work trip")}));
  EXPECT_TRUE(m.offersCreateChip());  // differs from "Work" in letter case
  m.setSearchText(q("Work"));
  EXPECT_FALSE(m.offersCreateChip());
  m.setSearchText(q("  "));
  EXPECT_FALSE(m.offersCreateChip());
  EXPECT_TRUE(m.filteredData().empty());  // the blanks themselves are searched
  EXPECT_EQ(m.countText(), q("0 个结果"));
  m.setSearchText(q(" 出差 "));
  EXPECT_EQ(m.createChipText(), q("创建「出差」"));
  m.createNewTag();
  EXPECT_EQ(owner.selected.at(0), QStringList{q("出差")});
  EXPECT_EQ(owner.closes, 1);
}

TEST(TagPickerModel, CreationFailuresKeepThePickerOpen) {
  Owner owner;
  auto cb = owner.callbacks();
  std::function<void(bool)> pending;
  cb.onCreate = [&](const QString&, std::function<void(bool)> done) { pending = std::move(done); };
  TagPickerModel m(tags({"a"}), {}, cb);
  owner.attach(m);
  m.setSearchText(q("a"));
  m.createNewTag();
  EXPECT_EQ(owner.messages.at(0), q("标签已存在"));
  EXPECT_FALSE(pending);
  m.setSearchText(q("b"));
  m.createNewTag();
  EXPECT_TRUE(m.isBusy());
  m.createNewTag();  // a second tap while busy starts nothing
  m.confirmAndClose();
  EXPECT_TRUE(owner.selected.empty());
  pending(false);
  EXPECT_FALSE(m.isBusy());
  EXPECT_EQ(owner.closes, 0);

  auto throwing = owner.callbacks();
  throwing.onCreate = [](const QString&, std::function<void(bool)>) { throw std::runtime_error("disk full"); };
  TagPickerModel t(tags({}), {}, throwing);
  owner.attach(t);
  t.setSearchText(q("c"));
  t.createNewTag();
  EXPECT_EQ(owner.messages.back(), q("创建标签失败，请重试"));
  EXPECT_FALSE(t.isBusy());
}

TEST(TagPickerModel, IdModeCreationAppendsTheNewId) {
  std::vector<QStringList> reported;
  TagPickerModel::Callbacks c;
  c.onCreateId = [](const QString&, std::function<void(std::optional<QString>)> done) { done(q("new-id")); };
  c.onSelectIds = [&](const QStringList& ids, TagPickerModel::Done done) {
    reported.push_back(ids);
    done();
  };
  TagPickerModel m(tags({"a"}), {.multiSelect = true, .initSelectIds = QStringList{q("a")}}, c);
  m.setSearchText(q("b"));
  m.createNewTag();
  EXPECT_EQ(reported.at(0), (QStringList{q("a"), q("new-id")}));
}

TEST(TagPickerModel, RenameAndRemoveInPlace) {
  Owner owner;
  auto cb = owner.callbacks();
  int renames = 0;
  cb.onRename = [&](const QString&, const QString&, std::function<void(bool)> done) {
    ++renames;
    done(true);
  };
  cb.onRemove = [](const QString&, std::function<void(bool)> done) { done(true); };
  auto items = tags({"a", "b"});
  TagPickerModel m(items, {.initSelect = QStringList{q("a")}}, cb);
  owner.attach(m);
  EXPECT_EQ(m.manageHint(), q("长按管理"));
  m.renameTag(items[0], {});
  m.renameTag(items[0], q("a"));
  EXPECT_EQ(renames, 0);
  const QString oldId = items[0]->id();
  m.renameTag(items[0], q("A2"));
  EXPECT_EQ(items[0]->name, q("A2"));
  EXPECT_EQ(items[0]->id(), oldId);
  EXPECT_EQ(m.selectedTags(), QStringList{q("A2")});
  m.removeTag(items[0]);
  EXPECT_EQ(names(m.allData()), QStringList{q("b")});
  EXPECT_TRUE(m.selectedTags().isEmpty());
}

TEST(TagPickerModel, EditorAnswerKeepsKnownPlacesAndDropsGoneKeys) {
  TagPickerModel::Callbacks c;
  std::function<void(std::optional<std::vector<TagItemPtr>>)> answer;
  TagItemPtr edited;
  c.onEditItem = [&](const TagItemPtr& item, auto done) {
    edited = item;
    answer = std::move(done);
  };
  c.onSelectIds = [](const QStringList&, TagPickerModel::Done done) { done(); };
  std::vector<TagItemPtr> items = {makeTagItem(q("A"), {.id = q("1"), .selectionIds = {q("9")}}),
                                   makeTagItem(q("B"), {.id = q("2")}), makeTagItem(q("C"), {.id = q("3")})};
  TagPickerModel m(items, {.multiSelect = true, .initSelectIds = QStringList{q("9"), q("3")}, .preserveOrderWhileOpen = true}, c);
  EXPECT_EQ(m.manageHint(), q("长按编辑"));
  m.editInAdvancedEditor(items[0]);
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->id(), q("9"));  // the selected stored tag behind the chip
  // The owner renamed B, dropped C and added D, and lists them in another order.
  answer(std::vector<TagItemPtr>{makeTagItem(q("D"), {.id = q("4")}), makeTagItem(q("B2"), {.id = q("2")}),
                                 makeTagItem(q("A"), {.id = q("1"), .selectionIds = {q("9")}})});
  EXPECT_EQ(names(m.allData()), (QStringList{q("A"), q("B2"), q("D")}));
  EXPECT_EQ(m.selectedTags(), QStringList{q("9")});
}

TEST(TagPickerModel, LateAnswersAfterClosingChangeNothing) {
  Owner owner;
  auto cb = owner.callbacks();
  std::function<void(bool)> pending;
  cb.onCreate = [&](const QString&, std::function<void(bool)> done) { pending = std::move(done); };
  auto m = std::make_unique<TagPickerModel>(tags({}), TagPickerModel::Config{}, cb);
  owner.attach(*m);
  m->setSearchText(q("x"));
  m->createNewTag();
  m->markClosed();
  pending(true);
  EXPECT_TRUE(owner.selected.empty());
  EXPECT_EQ(owner.closes, 0);
  m.reset();
}

}  // namespace
