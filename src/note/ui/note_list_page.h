#pragma once

#include "note/note_list_state.h"
#include "note/ui/note_rich_editor.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class DesktopListDetail;
class Engine;
class NoteListView;
class NoteListPage;
class NoteNavigationPanel;
class NoteWindowActionButton;
class OvAppBarActionButton;
class OvViewModeToggle;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class SidebarResizeHandle;

// The notes page of the main window, as a note coming back from its window finds it.
struct NoteListPages final {
  explicit NoteListPages(Engine&) {}
  QPointer<NoteListPage> current;  // the page made last, while it lives
  bool made = false;               // a page was made at all
};

// The notes tab: the navigation column (views, group tree, tags), the list
// pane (header, batch or filter bar, list or grid) and the detail pane (the
// overview, or the embedded editor of the open note, which can fill the tab).
// It follows the note and group stores and the settings; every choice goes
// through its NoteListState and then rebuilds.
class NoteListPage final : public QWidget {
  Q_OBJECT

 public:
  NoteListPage(Engine& engine, std::function<void()> onNavigationChanged = {}, QWidget* parent = nullptr);
  ~NoteListPage() override;

  // The home page's search box.
  void updateSearchKeyword(const QString& keyword);

  [[nodiscard]] const NoteListState& state() const { return _state; }
  [[nodiscard]] NoteListView* listView() const { return _list; }
  [[nodiscard]] NoteNavigationPanel* navigation() const { return _navigation; }
  [[nodiscard]] NoteRichEditor* editor() const { return _editor; }
  [[nodiscard]] QWidget* overview() const { return _overview; }
  [[nodiscard]] QLabel* titleLabel() const { return _title; }
  [[nodiscard]] QWidget* contextBar() const { return _contextBar; }
  [[nodiscard]] QWidget* emptyState() const { return _empty; }
  [[nodiscard]] SidebarResizeHandle* navigationHandle() const { return _navHandle; }
  [[nodiscard]] OvViewModeToggle* viewToggle() const { return _toggle; }

  // The operations the controls run (public so that tests drive them as a user would).
  void selectGroup(const std::optional<QString>& uuid);
  void selectView(NoteScope scope);
  void selectNavigationTag(const QString& tag);
  void handleNoteTap(const NoteItem& note);
  void createNewNote();
  void createNoteFromTemplate(int templateIndex);
  void showNoteContextMenu(const NoteItem& note, const QPoint& globalPos);
  void deleteNote(const NoteItem& note);
  void toggleLock(const NoteItem& note);
  void toggleStar(const NoteItem& note);
  void startBatch(std::optional<qint64> withNote);
  void toggleSelectAll();
  void moveSelected();
  void manageGroups();
  void reorderGroups(int from, int to);
  void setNavigationWidth(double width, bool persist);
  void setDisplayMode(const QString& mode);
  void setTitleOnly(bool titleOnly);
  void closeNote();
  void toggleExpanded();

  // The note-editor window: detach the open note with its editing state, show
  // a note there, take it back, and (from the window's controller) restore a
  // returning note into the embedded editor.
  void detachEditor();
  void openDetached(const NoteItem& note, const Json& transfer = Json::object());
  void reattachEditor();
  void restoreEmbeddedEditor(const Json& state, std::function<void(const QString& error)> done);
  [[nodiscard]] bool editorDetached() const;
  [[nodiscard]] NoteWindowActionButton* reattachButton() const { return _reattach; }
  [[nodiscard]] NoteWindowActionButton* detachButton() const { return _detach; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void buildListPane();
  void buildDetail();
  void refresh();
  // The list pane's surface (compact titles or cards).
  [[nodiscard]] QColor listPaneColor() const;
  void refreshHeader();
  void refreshContextBar();
  void refreshDetail();
  void layoutColumns();
  void openNote(qint64 id);
  static void assignGroup(Engine& engine, const QPointer<NoteListPage>& page, const NoteItem& note,
                          const std::optional<QString>& target);
  void loadGroups();
  void showListOptions(QRect anchor, std::function<void()> done);

  Engine& _engine;
  std::function<void()> _onNavigationChanged;
  NoteListState _state;
  NoteNavigationPanel* _navigation = nullptr;
  SidebarResizeHandle* _navHandle = nullptr;
  DesktopListDetail* _split = nullptr;
  QWidget* _listPane = nullptr;
  QWidget* _headerRow = nullptr;
  QWidget* _toggleRow = nullptr;
  OvAppBarActionButton* _back = nullptr;
  QLabel* _title = nullptr;
  OvViewModeToggle* _toggle = nullptr;
  OvAppBarActionButton* _newNote = nullptr;
  NoteWindowActionButton* _reattach = nullptr;
  NoteWindowActionButton* _detach = nullptr;
  QWidget* _contextBar = nullptr;
  QVBoxLayout* _contextLayout = nullptr;
  QStackedWidget* _body = nullptr;
  QWidget* _empty = nullptr;
  NoteListView* _list = nullptr;
  QStackedWidget* _detail = nullptr;
  QWidget* _overview = nullptr;
  QWidget* _editorHost = nullptr;
  QPointer<NoteRichEditor> _editor;
  qint64 _editorNoteId = 0;
  bool _refreshQueued = false;
};
