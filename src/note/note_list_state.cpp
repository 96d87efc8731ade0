#include "note/note_list_state.h"

#include "common/search/text_search.h"
#include "engine/engine.h"
#include "note/note_group_entry.h"
#include "note/note_group_manager.h"
#include "note/note_templates.h"

#include <QHash>

#include <algorithm>

namespace {

constexpr qint64 sevenDaysMicros = 604'800LL * 1'000'000;

bool sameLocalDate(const DateTime& a, const DateTime& b) {
  const DateTime la = a.toLocal();
  const DateTime lb = b.toLocal();
  return la.year() == lb.year() && la.month() == lb.month() && la.day() == lb.day();
}

bool updatedWithinWeek(const NoteItem& note, const DateTime& now) {
  const qint64 updated = note.updatedAt.microsecondsSinceEpoch();
  const qint64 n = now.microsecondsSinceEpoch();
  return updated >= n - sevenDaysMicros && updated <= n;
}

// Whether notes of each stored group lie inside `uuid`, worked out once per
// stored group rather than once per note (the tree walk is the costly part).
class GroupMembership final {
 public:
  GroupMembership(const NoteGroupManager& groups, std::optional<QString> uuid)
      : _groups(groups), _uuid(std::move(uuid)) {}
  bool contains(const NoteItem& note) {
    if (!_uuid) return true;
    auto it = _cache.constFind(note.groupUuid);
    if (it == _cache.constEnd()) it = _cache.insert(note.groupUuid, _groups.contains(note, _uuid));
    return *it;
  }

 private:
  const NoteGroupManager& _groups;
  std::optional<QString> _uuid;
  QHash<QString, bool> _cache;
};

}  // namespace

NoteListState::NoteListState(Engine& engine) : _engine(engine) {}

DateTime NoteListState::now() const { return DateTime::now(_engine.clock()); }
NoteManager& NoteListState::notes() const { return _engine.get<NoteManager>(); }
NoteGroupManager& NoteListState::groups() const { return _engine.get<NoteGroupManager>(); }

// --- choices ---

void NoteListState::applySearchKeyword(const QString& keyword) { searchKeyword = keyword.trimmed(); }

void NoteListState::closeNote() {
  selectedNoteId.reset();
  editorExpanded = false;
}

void NoteListState::selectGroup(const std::optional<QString>& uuid) {
  const bool filtered = !searchKeyword.isEmpty() || scope != NoteScope::all || (selectedTag && !selectedTag->isEmpty());
  if (uuid != selectedGroupUuid || filtered) closeNote();
  selectedGroupUuid = uuid;
  searchKeyword.clear();
  selectedTag.reset();
  scope = NoteScope::all;
  selectionMode = false;
  selectedNoteIds.clear();
}

void NoteListState::selectView(NoteScope next) {
  selectGroup(std::nullopt);
  scope = next;
  closeNote();
}

void NoteListState::selectNavigationTag(const QString& tag) {
  if (selectedTag == tag)
    selectedTag.reset();
  else
    selectedTag = tag;
  searchKeyword.clear();
  closeNote();
}

void NoteListState::onNotesChanged() {
  if (selectedNoteId && !notes().getNoteById(*selectedNoteId)) closeNote();
}

void NoteListState::onGroupsChanged() {
  if (!selectedGroupUuid || selectedGroupUuid->isEmpty()) return;
  // Climb past every deleted ancestor at once: a deleted parent would
  // otherwise leave the list on an empty, deleted group.
  QString uuid = *selectedGroupUuid;
  QSet<QString> seen;
  while (!uuid.isEmpty()) {
    if (seen.contains(uuid)) {
      uuid.clear();
      break;
    }
    seen.insert(uuid);
    const auto entry = groups().group(uuid);
    if (!entry || !entry->isDeleted) break;
    uuid = entry->parentUuid();
  }
  selectedGroupUuid = uuid;
}

void NoteListState::toggleSelected(qint64 id) {
  if (!selectedNoteIds.remove(id)) selectedNoteIds.insert(id);
}

void NoteListState::startBatch(std::optional<qint64> withNote) {
  selectionMode = true;
  if (withNote)
    selectedNoteIds.insert(*withNote);
  else
    selectedNoteIds.clear();
}

void NoteListState::endBatch() {
  selectionMode = false;
  selectedNoteIds.clear();
}

void NoteListState::toggleSelectAll() {
  const QList<NotePtr> visible = visibleNotes();
  const bool all = std::all_of(visible.begin(), visible.end(),
                               [this](const NotePtr& n) { return selectedNoteIds.contains(n->id); });
  if (all) {
    selectedNoteIds.clear();
    return;
  }
  for (const NotePtr& n : visible) selectedNoteIds.insert(n->id);
}

// --- derived ---

bool NoteListState::matchesScope(const NoteItem& note, NoteScope s, const DateTime& now) {
  switch (s) {
    case NoteScope::all: return true;
    case NoteScope::today: return sameLocalDate(note.createdAt, now) || sameLocalDate(note.updatedAt, now);
    case NoteScope::last7Days: return updatedWithinWeek(note, now);
    case NoteScope::starred: return note.isStar;
    case NoteScope::locked: return note.isLock;
    case NoteScope::withDate: return note.hasDate();
  }
  return true;
}

bool NoteListState::matchesNavigationView(const NoteItem& note, NoteScope s, const DateTime& now) {
  // The navigation never offers "today": it counts as every note here.
  return s == NoteScope::today ? true : matchesScope(note, s, now);
}

QList<NotePtr> NoteListState::visibleNotes() const {
  if (searchKeyword.isEmpty()) return applyNoteFilters(notes().notes());
  // A locked note's text is hidden: it is found by its title and tag only.
  const TextSearch search(searchKeyword);
  QList<NotePtr> out;
  for (const NotePtr& n : notes().searchNotes(searchKeyword))
    if (!n->isLock || search.matches(n->title) || search.matches(n->tag)) out << n;
  return out;
}

QList<NotePtr> NoteListState::applyNoteFilters(const QList<NotePtr>& source) const {
  if (!searchKeyword.isEmpty()) return source;
  GroupMembership membership(groups(), selectedGroupUuid);
  const DateTime n = now();
  const bool byTag = selectedTag && !selectedTag->isEmpty();
  QList<NotePtr> out;
  out.reserve(source.size());
  for (const NotePtr& note : source) {
    if (!membership.contains(*note)) continue;
    if (!matchesScope(*note, scope, n)) continue;
    if (byTag && note->tag != *selectedTag) continue;
    out << note;
  }
  return out;
}

QString NoteListState::scopeFilterLabel(NoteScope s) {
  switch (s) {
    case NoteScope::all: return {};
    case NoteScope::today: return QStringLiteral("今日");
    case NoteScope::last7Days: return QStringLiteral("最近");
    case NoteScope::starred: return QStringLiteral("星标");
    case NoteScope::locked: return QStringLiteral("加锁");
    case NoteScope::withDate: return QStringLiteral("有日期");
  }
  return {};
}

QString NoteListState::scopeName(NoteScope s) {
  switch (s) {
    case NoteScope::all: return QStringLiteral("all");
    case NoteScope::today: return QStringLiteral("today");
    case NoteScope::last7Days: return QStringLiteral("last7Days");
    case NoteScope::starred: return QStringLiteral("starred");
    case NoteScope::locked: return QStringLiteral("locked");
    case NoteScope::withDate: return QStringLiteral("withDate");
  }
  return {};
}

QString NoteListState::activeFilterText() const {
  QStringList parts;
  if (!searchKeyword.isEmpty()) parts << QStringLiteral("搜索:") + searchKeyword;
  if (scope != NoteScope::all) parts << scopeFilterLabel(scope);
  if (selectedTag && !selectedTag->isEmpty()) parts << QStringLiteral("标签:") + *selectedTag;
  return parts.isEmpty() ? QStringLiteral("全部便签") : parts.join(QStringLiteral(" · "));
}

QString NoteListState::groupLabel() const {
  if (!selectedGroupUuid) return QStringLiteral("全部便签");
  if (selectedGroupUuid->isEmpty()) return groups().defaultGroupName();
  const auto entry = groups().group(*selectedGroupUuid);
  return entry ? entry->name() : QStringLiteral("分组待同步");
}

QString NoteListState::groupPath() const {
  return selectedGroupUuid ? groups().pathFor(*selectedGroupUuid) : QStringLiteral("全部便签");
}

QString NoteListState::scopeLabel() const {
  if (!searchKeyword.isEmpty()) return QStringLiteral("搜索结果 · 全部便签");
  if (selectedGroupUuid) return groupLabel();
  return scope == NoteScope::all ? QStringLiteral("全部便签") : scopeFilterLabel(scope);
}

QString NoteListState::headerTooltip() const { return searchKeyword.isEmpty() ? groupPath() : scopeLabel(); }

QMap<QString, int> NoteListState::navigationTags() const {
  GroupMembership membership(groups(), selectedGroupUuid);
  const DateTime n = now();
  QMap<QString, int> out;
  for (const NotePtr& note : notes().notes()) {
    if (note->tag.isEmpty()) continue;
    if (!membership.contains(*note) || !matchesNavigationView(*note, scope, n)) continue;
    ++out[note->tag];
  }
  return out;
}

NoteNavigationEntries NoteListState::navigation() const {
  NoteNavigationEntries out;
  const QList<NotePtr> all = notes().notes();
  const DateTime n = now();
  const bool searching = !searchKeyword.isEmpty();

  struct ViewRow {
    NoteScope scope;
    const char* label;
    const char* icon;
  };
  static constexpr ViewRow views[] = {
      {NoteScope::all, "全部便签", "notes_outlined"},
      {NoteScope::last7Days, "最近", "history"},
      {NoteScope::starred, "星标", "star_outline"},
      {NoteScope::locked, "加锁", "lock_outline"},
      {NoteScope::withDate, "有日期", "calendar_today_outline"},
  };
  for (const ViewRow& v : views) {
    NoteNavigationItem item;
    item.kind = NoteNavigationItem::Kind::view;
    item.scope = v.scope;
    item.id = QStringLiteral("view:") + scopeName(v.scope);
    item.label = QString::fromUtf8(v.label);
    item.icon = QString::fromLatin1(v.icon);
    item.count = int(std::count_if(all.begin(), all.end(),
                                   [&](const NotePtr& note) { return matchesNavigationView(*note, v.scope, n); }));
    item.selected = !searching && !selectedGroupUuid && scope == v.scope;
    out.views << item;
  }

  // Groups: counts from one pass over the notes (a group counts its subgroups' notes).
  const NoteGroupManager& g = groups();
  const QHash<QString, int> counts = g.noteCounts();
  const auto groupItem = [&](const QString& uuid, const QString& label, int depth) {
    NoteNavigationItem item;
    item.kind = NoteNavigationItem::Kind::group;
    item.groupUuid = uuid;
    item.id = QStringLiteral("group:") + uuid;
    item.label = label;
    item.path = g.pathFor(uuid);
    item.color = g.colorFor(uuid);
    item.icon = uuid.isEmpty() ? QStringLiteral("inbox") : QStringLiteral("folder_outlined");
    item.count = counts.value(uuid);
    item.depth = depth;
    item.selected = !searching && selectedGroupUuid == uuid;
    return item;
  };
  out.groups << groupItem(QString(), g.defaultGroupName(), 0);
  const QList<NoteGroupEntry> list = g.groups();
  QSet<QString> listed;
  for (const NoteGroupEntry& e : list) listed.insert(e.uuid());
  QHash<QString, QList<int>> children;
  QList<int> roots;
  for (int i = 0; i < list.size(); ++i) {
    const QString parent = list[i].parentUuid();
    if (listed.contains(parent) && parent != list[i].uuid())
      children[parent] << i;
    else
      roots << i;
  }
  // Depth first, pre-order, with an explicit stack; a loop of parents keeps
  // its members out, and they follow at the end at depth 0.
  QSet<QString> visited;
  QList<int> stack;
  for (auto it = roots.crbegin(); it != roots.crend(); ++it) stack << *it;
  while (!stack.isEmpty()) {
    const int i = stack.takeLast();
    const QString uuid = list[i].uuid();
    if (visited.contains(uuid)) continue;
    visited.insert(uuid);
    out.groups << groupItem(uuid, list[i].name(), std::max(0, g.depthOf(uuid) - 1));
    const QList<int>& kids = children.value(uuid);
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) stack << *it;
  }
  for (const NoteGroupEntry& e : list)
    if (!visited.contains(e.uuid())) out.groups << groupItem(e.uuid(), e.name(), 0);

  const QMap<QString, int> tags = navigationTags();
  for (auto it = tags.constBegin(); it != tags.constEnd(); ++it) {
    NoteNavigationItem item;
    item.kind = NoteNavigationItem::Kind::tag;
    item.tag = it.key();
    item.id = QStringLiteral("tag:") + it.key();
    item.label = it.key();
    item.icon = QStringLiteral("label_outline");
    item.count = it.value();
    item.selected = !searching && selectedTag == it.key();
    out.tags << item;
  }
  return out;
}

bool NoteListState::isHighlighted(qint64 id) const {
  return selectionMode ? selectedNoteIds.contains(id) : selectedNoteId == id;
}

bool NoteListState::showsGroupChip(const NoteItem& note) const {
  const bool searching = !searchKeyword.isEmpty();
  return (!selectedGroupUuid || searching) && (searching || !groups().groupFor(note).isEmpty());
}

NoteListEmptyState NoteListState::emptyState(int visibleCount) const {
  if (visibleCount > 0) return NoteListEmptyState::none;
  const bool unfiltered =
      searchKeyword.isEmpty() && scope == NoteScope::all && !(selectedTag && !selectedTag->isEmpty());
  if (!unfiltered) return NoteListEmptyState::noMatch;
  return selectedGroupUuid ? NoteListEmptyState::group : NoteListEmptyState::noNotes;
}

std::optional<QString> NoteListState::creationTargetGroup() const {
  if (!searchKeyword.isEmpty() || !selectedGroupUuid || selectedGroupUuid->isEmpty()) return std::nullopt;
  return selectedGroupUuid;
}

NoteListState::OverviewCounts NoteListState::overviewCounts() const {
  OverviewCounts c;
  const DateTime n = now();
  for (const NotePtr& note : notes().notes()) {
    ++c.all;
    if (matchesScope(*note, NoteScope::today, n)) ++c.today;
    if (matchesNavigationView(*note, NoteScope::last7Days, n)) ++c.recent;
  }
  return c;
}

std::optional<std::pair<QString, int>> NoteListState::reorderTarget(const QList<NoteNavigationItem>& draggable,
                                                                     int from, int to) const {
  if (from < 0 || from >= draggable.size() || to < 0 || to >= draggable.size() || from == to) return std::nullopt;
  QList<NoteNavigationItem> order = draggable;
  const NoteNavigationItem moved = order.takeAt(from);
  order.insert(to, moved);
  const auto entry = groups().group(moved.groupUuid);
  const std::optional<QString> parent = entry ? std::optional<QString>(entry->parentUuid()) : std::nullopt;
  int index = 0;
  for (const NoteNavigationItem& item : order) {
    if (item.groupUuid == moved.groupUuid) return std::make_pair(moved.groupUuid, index);
    const auto other = groups().group(item.groupUuid);
    const std::optional<QString> otherParent = other ? std::optional<QString>(other->parentUuid()) : std::nullopt;
    if (otherParent == parent) ++index;
  }
  return std::nullopt;
}

// --- texts ---

namespace NoteListText {

QString excerpt(const NoteItem& note, const QString& plainText) {
  const QString summary = NotePreview::summary(note, plainText);
  if (summary.size() <= excerptLimit) return summary;
  // Never cut between the halves of a character outside the basic plane.
  const qsizetype cut = summary.at(excerptLimit - 1).isHighSurrogate() ? excerptLimit - 1 : excerptLimit;
  return summary.left(cut) + QStringLiteral("...");
}

QString characterCount(const QString& plainText) { return QString::number(plainText.size()) + QStringLiteral("字"); }

QString dateDisplay(const NoteItem& note, const DateTime& now) {
  if (note.year < 1 || note.month < 1 || note.day < 1) return {};
  // Calendar days, not 24-hour steps: a day next to a clock change is 23 or 25 hours long.
  const DateTime local = now.toLocal();
  const qint64 days = DateTime::daysFromCivil(note.year, note.month, note.day) -
                      DateTime::daysFromCivil(local.year(), local.month(), local.day());
  if (days == 0) return QStringLiteral("今天");
  if (days == -1) return QStringLiteral("昨天");
  if (days == 1) return QStringLiteral("明天");
  return QStringLiteral("%1月%2日").arg(note.month).arg(note.day);
}

QList<TagChoice> tagChoices(const QList<NotePtr>& notes, const QString& noteTag) {
  QList<TagChoice> out;
  QSet<QString> seen;
  for (const NotePtr& n : notes) {
    const QString t = n->tag.trimmed();
    if (t.isEmpty() || seen.contains(t)) continue;
    seen.insert(t);
    out << TagChoice{t, false};
  }
  if (!noteTag.isEmpty()) {
    if (!seen.contains(noteTag))
      out.prepend(TagChoice{noteTag, true});
    else
      for (TagChoice& c : out)
        if (c.name == noteTag) c.selected = true;
  }
  return out;
}

QString deleteMessage(const NoteItem& note) {
  return QStringLiteral("确定要删除笔记「") + (note.title.isEmpty() ? QStringLiteral("无标题") : note.title) +
         QStringLiteral("」吗？");
}

bool gridIsCompact(double gridWidth) { return (gridWidth - 34) / 2 < 160; }

QString moveTitle(int count) {
  return count == 1 ? QStringLiteral("移动便签") : QStringLiteral("移动 %1 条便签").arg(count);
}

DropdownGeometry dropdownGeometry(double positionY, int groupCount, double screenHeight, double safeTop,
                                  double safeBottom, double keyboardInset) {
  const double top = safeTop + 8;
  const double bottom = std::max(keyboardInset, safeBottom);
  const double available = std::max(0.0, screenHeight - bottom - 8 - top);
  const double wanted = (groupCount + 2) * 44.0 + 54;
  const double height = std::min(available, wanted);
  const double y = std::clamp(positionY - height, top, std::max(top, screenHeight - bottom - 8 - height));
  return {y, height};
}

double navigationMaxWidth(double availableWidth, bool detached, double listWidth) {
  const double room = detached ? availableWidth - 220 : availableWidth - (listWidth + 400);
  return std::clamp(room, NoteListState::navigationMinWidth, NoteListState::navigationMaxWidth);
}

}  // namespace NoteListText

const QList<NoteListText::FeatureTile>& NoteListText::featureTiles() {
  static const QList<FeatureTile> tiles = {  // immutable table
      {QStringLiteral("edit_note"), QStringLiteral("富文本编辑"), QStringLiteral("加粗、列表、颜色、分割线")},
      {QStringLiteral("event_note_outlined"), QStringLiteral("绑定日期"), QStringLiteral("在日历中直接查看")},
      {QStringLiteral("label"), QStringLiteral("标签分类"), QStringLiteral("日记、工作、灵感一目了然")},
      {QStringLiteral("lock"), QStringLiteral("私密加锁"), QStringLiteral("验证后才能查看")},
      {QStringLiteral("palette_outlined"), QStringLiteral("颜色标注"), QStringLiteral("视觉区分不同类型")},
      {QStringLiteral("smart_toy_outlined"), QStringLiteral("AI 润色"), QStringLiteral("一键优化文笔")},
  };
  return tiles;
}

QString NoteListText::templateIcon(const QString& templateId) {
  static const QHash<QString, QString> icons = {  // immutable table
      {QStringLiteral("meeting"), QStringLiteral("groups_outlined")},
      {QStringLiteral("idea"), QStringLiteral("auto_awesome_outlined")},
      {QStringLiteral("study"), QStringLiteral("school_outlined")},
      {QStringLiteral("diary"), QStringLiteral("wb_twilight_outline")},
      {QStringLiteral("shopping"), QStringLiteral("shopping_bag_outlined")},
      {QStringLiteral("reading"), QStringLiteral("auto_stories_outline")},
      {QStringLiteral("travel"), QStringLiteral("explore_outlined")},
      {QStringLiteral("project"), QStringLiteral("rocket_launch_outlined")},
      {QStringLiteral("work_log"), QStringLiteral("work_outline")},
      {QStringLiteral("health"), QStringLiteral("monitor_heart_outlined")},
  };
  return icons.value(templateId, QStringLiteral("sticky_note_2_outlined"));
}
