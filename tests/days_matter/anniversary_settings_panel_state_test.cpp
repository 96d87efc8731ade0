// The milestone block of the special-day editor without its screen: node
// input limits, templates, the pending node before a save, and node dates.

#include "days_matter/anniversary_settings_panel_state.h"

#include <gtest/gtest.h>

namespace {

struct Panel {
  QList<AnniversarySettings> reported;
  AnniversarySettingsPanelState state;
  explicit Panel(AnniversarySettings s = {}) : state(std::move(s), [this](const AnniversarySettings& next) { reported << next; }) {}
  bool type(const QString& days, const QString& label = {}) {
    state.daysText = days;
    state.labelText = label;
    return state._add();
  }
};

AnniversarySettings withNodes(QList<AnniversaryNode> nodes, bool includeStart = false) {
  AnniversarySettings s;
  s.enabled = true;
  s.includeStart = includeStart;
  s.nodes = std::move(nodes);
  return s;
}

TEST(AnniversarySettingsPanelState, DayCountsOutsideTheRangeAreRefusedAndTheEditorStaysOpen) {
  const struct {
    const char* days;
    bool accepted;
  } cases[] = {{"0", false}, {"36501", false}, {"", false}, {"abc", false}, {"1", true}, {"36500", true}};
  for (const auto& c : cases) {
    Panel p;
    p.state._beginEdit(std::nullopt);
    EXPECT_EQ(p.type(QString::fromLatin1(c.days), QStringLiteral("x")), c.accepted) << c.days;
    if (c.accepted) {
      EXPECT_FALSE(p.state._editorOpen);
      ASSERT_EQ(p.reported.size(), 1);
      EXPECT_EQ(p.reported.last().nodes.first().days, QString::fromLatin1(c.days).toInt());
    } else {
      EXPECT_EQ(p.state._error, QStringLiteral("请输入 1–36500 之间的天数")) << c.days;
      EXPECT_TRUE(p.state._editorOpen);
      EXPECT_EQ(p.state.daysText, QString::fromLatin1(c.days));
      EXPECT_TRUE(p.reported.isEmpty());
    }
  }
}

TEST(AnniversarySettingsPanelState, DuplicateDaysAreRefusedButAnEditedNodeMayKeepItsDays) {
  Panel p(withNodes({{100, "百日"}, {200, "两百天"}}));
  p.state._beginEdit(std::nullopt);
  EXPECT_FALSE(p.type("100"));
  EXPECT_EQ(p.state._error, QStringLiteral("该天数已添加"));
  p.state._beginEdit(AnniversaryNode{100, "百日"});
  EXPECT_EQ(p.state.daysText, "100");
  EXPECT_TRUE(p.type("100", "一百天"));
  EXPECT_EQ(p.state.settings.nodes, (QList<AnniversaryNode>{{100, "一百天"}, {200, "两百天"}}));
  // Editing to another node's days is refused.
  p.state._beginEdit(AnniversaryNode{100, "一百天"});
  EXPECT_FALSE(p.type("200"));
  EXPECT_EQ(p.state._error, QStringLiteral("该天数已添加"));
}

TEST(AnniversarySettingsPanelState, AtMost32NodesAreAddedButEachMayStillBeEdited) {
  QList<AnniversaryNode> nodes;
  for (int i = 1; i <= 32; ++i) nodes << AnniversaryNode{i, QString::number(i)};
  Panel p(withNodes(nodes));
  p.state._beginEdit(std::nullopt);
  EXPECT_FALSE(p.type("500"));
  EXPECT_EQ(p.state._error, QStringLiteral("最多可设置 32 个纪念日期"));
  p.state._beginEdit(nodes[4]);
  EXPECT_TRUE(p.type("40", "改"));
  EXPECT_EQ(p.state.settings.nodes.size(), 32);
  EXPECT_EQ(p.state.settings.nodes.last(), (AnniversaryNode{40, "改"}));
}

TEST(AnniversarySettingsPanelState, LabelsAreCutByCharacterAndAnEmptyOneNamesTheDays) {
  const struct {
    QString typed;
    QString stored;
  } cases[] = {
      {QStringLiteral("一二三四五六七八九十壹贰叁"), QStringLiteral("一二三四五六七八九十壹贰")},
      // Emoji take two UTF-16 units each: cut by characters, never between the halves.
      {QStringLiteral("🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂"), QStringLiteral("🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂🎂")},
      {QStringLiteral("  两行\n标签 "), QStringLiteral("两行 标签")},
      {QString(), QStringLiteral("77天")},
  };
  for (const auto& c : cases) {
    Panel p;
    p.state._beginEdit(std::nullopt);
    ASSERT_TRUE(p.type("77", c.typed));
    EXPECT_EQ(p.state.settings.nodes.first().label, c.stored) << c.typed.toStdString();
  }
}

TEST(AnniversarySettingsPanelState, TemplatesReplaceTheNodesAndACustomChangeShowsCustom) {
  Panel p;
  EXPECT_EQ(p.state._selectedPreset(), AnniversarySettingsPanelState::customPreset);
  p.state._selectPreset(QStringLiteral("追思纪念"));
  EXPECT_TRUE(p.state.settings.includeStart);
  EXPECT_EQ(p.state.settings.nodes, (QList<AnniversaryNode>{{7, "头七"}, {49, "七七"}, {100, "百日"}}));
  EXPECT_EQ(p.state._selectedPreset(), QStringLiteral("追思纪念"));
  p.state.removeNode(49);
  EXPECT_EQ(p.state._selectedPreset(), AnniversarySettingsPanelState::customPreset);
  EXPECT_EQ(p.reported.last().nodes.size(), 2);
  // The yearly and milestone switches and the reminder are not custom changes.
  Panel q;
  q.state._selectPreset(QStringLiteral("恋爱纪念"));
  q.state.setReminder(2);
  q.state.setAnnual(false);
  EXPECT_EQ(q.state._selectedPreset(), QStringLiteral("恋爱纪念"));
  q.state.setIncludeStart(true);
  EXPECT_EQ(q.state._selectedPreset(), AnniversarySettingsPanelState::customPreset);
}

TEST(AnniversarySettingsPanelState, SettingsEqualToATemplateShowItsName) {
  // Same days and labels in another order, same start-day rule.
  Panel p(withNodes({{365, "婚后365天"}, {100, "新婚百日"}, {1000, "婚后千日"}}));
  EXPECT_EQ(p.state._selectedPreset(), QStringLiteral("结婚纪念"));
  Panel other(withNodes({{365, "婚后365天"}, {100, "新婚百日"}, {1000, "婚后千日"}}, true));
  EXPECT_EQ(other.state._selectedPreset(), AnniversarySettingsPanelState::customPreset);
}

TEST(AnniversarySettingsPanelState, CommitPendingNodeBeforeASave) {
  {  // Closed editor: nothing to do.
    Panel p;
    EXPECT_TRUE(p.state.commitPendingNode());
  }
  {  // A new node with both fields empty: the editor closes.
    Panel p;
    p.state._beginEdit(std::nullopt);
    EXPECT_TRUE(p.state.commitPendingNode());
    EXPECT_FALSE(p.state._editorOpen);
    EXPECT_TRUE(p.reported.isEmpty());
  }
  {  // An out-of-range count: refused, message shown, text kept.
    Panel p;
    p.state._beginEdit(std::nullopt);
    p.state.daysText = QStringLiteral("40000");
    EXPECT_FALSE(p.state.commitPendingNode());
    EXPECT_EQ(p.state._error, QStringLiteral("请输入 1–36500 之间的天数"));
    EXPECT_EQ(p.state.daysText, "40000");
  }
  {  // A valid new node: added, editor closed.
    Panel p;
    p.state._beginEdit(std::nullopt);
    p.state.daysText = QStringLiteral("100");
    EXPECT_TRUE(p.state.commitPendingNode());
    EXPECT_FALSE(p.state._editorOpen);
    EXPECT_EQ(p.state.settings.nodes, (QList<AnniversaryNode>{{100, "100天"}}));
  }
}

TEST(AnniversarySettingsPanelState, NodeDatesFollowTheOrigin) {
  Panel p(withNodes({{100, "百日"}, {36500, "百年"}}));
  EXPECT_EQ(p.state.nodeDate(p.state.settings.nodes[0]).text, QStringLiteral("待选择起始日期"));
  p.state.origin = DateInfo{2026, 1, 1, false, false};
  // 100 days after 1 January (the origin not counted) is 11 April.
  EXPECT_EQ(p.state.nodeDate(p.state.settings.nodes[0]).text, QStringLiteral("2026年4月11日"));
  const auto late = p.state.nodeDate(p.state.settings.nodes[1]);
  EXPECT_EQ(late.text, QStringLiteral("日期超出支持范围"));
  EXPECT_TRUE(late.error);
}

TEST(AnniversarySettingsPanelState, RemovingTheEditedNodeClosesTheEditor) {
  Panel p(withNodes({{100, "百日"}}));
  p.state._beginEdit(p.state.settings.nodes[0]);
  p.state.removeNode(100);
  EXPECT_FALSE(p.state._editorOpen);
  EXPECT_TRUE(p.state.settings.nodes.isEmpty());
}

}  // namespace
