#pragma once

#include "note/note_manager.h"
#include "time/date_time.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

class Engine;
struct NoteGroupEntry;
class NoteGroupManager;

// The scopes of the notes tab, in the navigation's order.
enum class NoteScope { all, today, last7Days, starred, locked, withDate };

// One entry of the notes tab's navigation panel.
struct NoteNavigationItem {
  enum class Kind { view, group, tag };
  Kind kind = Kind::view;
  QString id;  // "view:all", "group:" (+ uuid; bare for the default group), "tag:" + tag
  QString label;
  QString path;  // groups: the full path (the tooltip)
  quint32 color = 0;  // groups
  QString icon;
  int count = 0;
  int depth = 0;
  bool selected = false;
  NoteScope scope = NoteScope::all;  // views
  QString groupUuid;                 // groups ("" = default group)
  QString tag;                       // tags
  [[nodiscard]] bool isDefaultGroup() const { return kind == Kind::group && groupUuid.isEmpty(); }
  bool operator==(const NoteNavigationItem&) const = default;
};

struct NoteNavigationEntries {
  QList<NoteNavigationItem> views;
  QList<NoteNavigationItem> groups;  // the default group first, then the tree
  QList<NoteNavigationItem> tags;
};

// What the note list shows when no note passes the filters.
enum class NoteListEmptyState { none, group, noNotes, noMatch };

// The notes tab's state without its screen: the chosen group, scope, tag and
// keyword, the open note, the batch selection, and everything derived from
// them and the stores (visible notes, labels, navigation entries, counts).
// The page owns one and rebuilds after each change; "now" is the engine's clock.
class NoteListState final {
 public:
  explicit NoteListState(Engine& engine);

  // --- fields ---
  std::optional<qint64> selectedNoteId;
  bool editorExpanded = false;
  QString searchKeyword;  // trimmed
  NoteScope scope = NoteScope::all;
  std::optional<QString> selectedTag;
  std::optional<QString> selectedGroupUuid;  // none: all notes; "": the default group
  double navigationWidth = 220;
  bool windowTransferBusy = false;
  bool restoringEditor = false;
  bool selectionMode = false;
  QSet<qint64> selectedNoteIds;
  bool creatingFromTemplate = false;

  static constexpr double navigationMinWidth = 180;
  static constexpr double navigationMaxWidth = 360;
  static constexpr double navigationDefaultWidth = 220;
  static constexpr int tagsShownCollapsed = 8;

  // --- choices (each returns nothing; the page rebuilds afterwards) ---
  void applySearchKeyword(const QString& keyword);
  void selectGroup(const std::optional<QString>& uuid);
  void selectView(NoteScope scope);
  void selectNavigationTag(const QString& tag);
  void closeNote();
  // The stores changed: a note that went closes; a deleted selected group
  // gives way to its nearest live ancestor (the default group at the top).
  void onNotesChanged();
  void onGroupsChanged();
  // Batch selection.
  void toggleSelected(qint64 id);
  void startBatch(std::optional<qint64> withNote = std::nullopt);
  void endBatch();
  // "全选": all visible selected → empty; else adds them all.
  void toggleSelectAll();

  // --- derived ---
  [[nodiscard]] QList<NotePtr> visibleNotes() const;
  [[nodiscard]] QList<NotePtr> applyNoteFilters(const QList<NotePtr>& notes) const;
  [[nodiscard]] static bool matchesNavigationView(const NoteItem& note, NoteScope scope, const DateTime& now);
  [[nodiscard]] static bool matchesScope(const NoteItem& note, NoteScope scope, const DateTime& now);
  [[nodiscard]] QString activeFilterText() const;
  [[nodiscard]] QString scopeLabel() const;
  [[nodiscard]] QString groupLabel() const;
  [[nodiscard]] QString groupPath() const;
  [[nodiscard]] QString headerTooltip() const;
  [[nodiscard]] QMap<QString, int> navigationTags() const;
  [[nodiscard]] NoteNavigationEntries navigation() const;
  [[nodiscard]] bool isHighlighted(qint64 id) const;
  [[nodiscard]] bool showsGroupChip(const NoteItem& note) const;
  [[nodiscard]] NoteListEmptyState emptyState(int visibleCount) const;
  // The group a new note goes to: none (no move) for all notes, the default group or a search.
  [[nodiscard]] std::optional<QString> creationTargetGroup() const;

  struct OverviewCounts {
    int all = 0;
    int today = 0;
    int recent = 0;
    bool operator==(const OverviewCounts&) const = default;
  };
  [[nodiscard]] OverviewCounts overviewCounts() const;

  // A group row dragged from `from` to `to` among the draggable group rows
  // (every group entry but the default group): the group and its new index
  // among its siblings; none when nothing moves.
  [[nodiscard]] std::optional<std::pair<QString, int>> reorderTarget(const QList<NoteNavigationItem>& draggable,
                                                                     int from, int to) const;

  [[nodiscard]] static QString scopeName(NoteScope scope);
  [[nodiscard]] static QString scopeFilterLabel(NoteScope scope);

 private:
  [[nodiscard]] DateTime now() const;
  [[nodiscard]] NoteManager& notes() const;
  [[nodiscard]] NoteGroupManager& groups() const;

  Engine& _engine;
};

// Texts of the note list and its cards, as plain functions.
namespace NoteListText {

inline constexpr int excerptLimit = 100;

// The card's excerpt: longer than 100 UTF-16 units, the first 100 (99 when a
// character would be split) and "...".
[[nodiscard]] QString excerpt(const NoteItem& note, const QString& plainText);
// The character count shown on a card: UTF-16 units of the plain text, then "字".
[[nodiscard]] QString characterCount(const QString& plainText);
// "今天", "昨天", "明天" or "3月9日"; empty without a full date.
[[nodiscard]] QString dateDisplay(const NoteItem& note, const DateTime& now);
// The tag dialog's names in order of first appearance, the note's own tag
// first when no name equals it exactly; and which is selected.
struct TagChoice {
  QString name;
  bool selected = false;
  bool operator==(const TagChoice&) const = default;
};
[[nodiscard]] QList<TagChoice> tagChoices(const QList<NotePtr>& notes, const QString& noteTag);
// "确定要删除笔记「…」吗？"
[[nodiscard]] QString deleteMessage(const NoteItem& note);
// A grid card is compact when its column is narrower than 160.
[[nodiscard]] bool gridIsCompact(double gridWidth);
// The title a move picker shows for `count` notes.
[[nodiscard]] QString moveTitle(int count);
// One feature tile of the notes overview: an icon (filled where the app has the
// filled form; it keeps one style per icon, since a stored code point has one
// look), a title and a line.
struct FeatureTile {
  QString icon;
  QString title;
  QString text;
};
// The six tiles of "功能速览", in order.
[[nodiscard]] const QList<FeatureTile>& featureTiles();
// The drop-down's height and top for a screen of `screenHeight` with margins.
struct DropdownGeometry {
  double top = 0;
  double height = 0;
};
[[nodiscard]] DropdownGeometry dropdownGeometry(double positionY, int groupCount, double screenHeight,
                                                double safeTop, double safeBottom, double keyboardInset);
// The navigation column's largest width for an available width.
[[nodiscard]] double navigationMaxWidth(double availableWidth, bool detached, double listWidth);
// The icon the overview draws for a template (by its id); a plain note icon for any other id.
[[nodiscard]] QString templateIcon(const QString& templateId);

}  // namespace NoteListText
