#pragma once

#include "engine/call_result.h"
#include "note/ui/note_rich_editor.h"
#include "utils/json.h"

#include <QAbstractButton>

#include <QPointer>
#include <QWidget>

#include <functional>

class Engine;
class OvAppBarActionButton;
class OvElidedLabel;
class OvSpinner;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class NoteWindowActionButton;

// Paints the icon of the separate-window actions: a window open at its top
// right with an arrow out of it, or (inward) into it.
void paintNoteWindowActionIcon(class QPainter& painter, const QRectF& rect, const QColor& color, bool inward);

// A round button with that icon ("独立窗口打开", "收回主窗口").
class NoteWindowActionButton final : public QAbstractButton {
  Q_OBJECT

 public:
  NoteWindowActionButton(Engine& engine, bool inward, const QString& tooltip, QWidget* parent = nullptr);
  [[nodiscard]] bool isInward() const { return _inward; }
  QSize sizeHint() const override { return {36, 36}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  Engine& _engine;
  bool _inward;
  bool _hovered = false;
};

// The whole app of a note-editor window: a title bar (title, find, pin, take
// back), a banner for what went wrong, and the editor of the one note the main
// window handed over. This engine owns no data: its note store sends every save
// and deletion to the main window, and the main window's calls (flush, prepare,
// load, refresh, invalidated, resume, abort, disposeEditor) are answered here.
class NoteEditorWindowApp final : public QWidget {
  Q_OBJECT

 public:
  explicit NoteEditorWindowApp(Engine& engine, QWidget* parent = nullptr);
  ~NoteEditorWindowApp() override;

  // How the window goes away (the host releases it); by default it hides.
  // Gives what kept the window from closing, or the empty text.
  std::function<QString()> closeWindow;

  [[nodiscard]] NoteRichEditor* editor() const { return _editor; }
  [[nodiscard]] QString title() const { return _titleText; }
  [[nodiscard]] QString message() const { return _messageText; }
  [[nodiscard]] bool isBusy() const { return _busy; }
  [[nodiscard]] bool isPinned() const { return _pinned; }
  [[nodiscard]] const Json& data() const { return _data; }

  // The user closes the window (the host turns its close into this).
  void onWindowClose();
  // "收回主窗口" (attach) or closing the editing.
  void finishEditing(bool attach);
  void togglePinned();
  // The editor's move to another group: a list of the main window's groups
  // (and "新建分组"); the main window stores the choice.
  void moveToGroup();
  [[nodiscard]] QWidget* groupDialog() const { return _groupDialog; }
  // The group label and colour the editor shows, from the snapshot.
  [[nodiscard]] std::pair<QString, std::optional<QColor>> groupLabel() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void init();
  void call(const QString& action, Json members, std::function<void(const CallResult&)> done);
  void handleMethod(const QString& method, const Json& args, Reply reply);
  void takeSnapshot(const Json& snapshot);
  void buildEditor();
  void updateTitle(const QString& text);
  void setMessage(const QString& text);
  void setBusy(bool busy);
  void setFinishing(bool finishing);
  void closeEditorWindow();
  void applyTheme();
  void buildPin();

  Engine& _engine;
  QString _parent;
  QString _token;
  Json _data;  // the current window snapshot; null until "ready" answered
  bool _finishing = false;
  bool _busy = true;
  bool _transferApplied = false;
  bool _invalidated = false;
  bool _closeRequested = false;
  bool _closing = false;
  bool _pinned = false;
  QString _titleText = QStringLiteral("无标题");
  QString _messageText;
  OvElidedLabel* _title = nullptr;
  QWidget* _banner = nullptr;
  OvElidedLabel* _bannerText = nullptr;
  QPushButton* _bannerButton = nullptr;
  QVBoxLayout* _editorSlot = nullptr;
  OvSpinner* _loading = nullptr;
  QPointer<NoteRichEditor> _editor;
  // Tells the main window whether this window's editor holds unsaved text.
  QMetaObject::Connection _draftsDirty;
  OvAppBarActionButton* _find = nullptr;
  QWidget* _actions = nullptr;
  QHBoxLayout* _actionRow = nullptr;
  OvAppBarActionButton* _pin = nullptr;
  NoteWindowActionButton* _takeBack = nullptr;
  QPointer<QWidget> _groupDialog;
};

// Builds the root of a note-editor window's engine.
[[nodiscard]] QWidget* createNoteEditorWindowApp(Engine& engine, std::function<QString()> closeWindow);
