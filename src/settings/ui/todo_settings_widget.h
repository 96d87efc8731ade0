#pragma once

#include "common/ui/ov_widget.h"

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <functional>
#include <optional>

class QVBoxLayout;
class TodoTag;
class TagItemGrid;

// The panel of the to-do section's tag row: "上次使用" over a grid of every tag,
// three to a row. Toggling a tag clears "上次使用" and reports the whole selection;
// the panel stays open so that several tags can be toggled in one visit.
class TagsPickerOverlayWidget final : public OvWidget {
  Q_OBJECT

 public:
  static constexpr int panelWidth = 280;
  static constexpr int panelMaxHeight = 320;

  TagsPickerOverlayWidget(Engine& engine, const QList<TodoTag>& tags, QStringList selectedTagIds, bool isLastUsed,
                          std::function<void(const QStringList&)> onChanged, std::function<void()> onSelectLastUsed,
                          QWidget* parent = nullptr);

  [[nodiscard]] const QStringList& selected() const { return _selected; }
  [[nodiscard]] bool isLastUsed() const { return _isLastUsed; }
  [[nodiscard]] TagItemGrid* grid() const { return _grid; }
  void toggle(const QString& tagId);
  void selectLastUsed();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void refreshMarks();

  QStringList _selected;
  bool _isLastUsed;
  std::function<void(const QStringList&)> _onChanged;
  std::function<void()> _onSelectLastUsed;
  TagItemGrid* _grid = nullptr;
  QWidget* _lastUsedRow = nullptr;
};

// The section "待办设置": how to-do lists show rows and sound on completion, and
// the priority, tags and list a new to-do starts with. Copies the settings when it
// is made; every change is stored at once.
class TodoSettingsWidget final : public OvWidget {
  Q_OBJECT

 public:
  TodoSettingsWidget(Engine& engine, bool isStandalonePage, QWidget* parent = nullptr);
  ~TodoSettingsWidget() override;

  [[nodiscard]] QStringList rowTitles() const;
  [[nodiscard]] QWidget* row(const QString& title) const;

  // Labels of the stored values (pure, for the pickers' faces).
  [[nodiscard]] static QString _priorityLabel(const QString& value);
  [[nodiscard]] static QColor _priorityIconColor(const QString& value);
  [[nodiscard]] static QString titleLinesLabel(const QString& value);
  [[nodiscard]] static QString soundLabel(const QString& value);
  [[nodiscard]] QString _tagsLabel(const QString& value) const;
  [[nodiscard]] QString _listLabel(const QString& value) const;
  [[nodiscard]] std::optional<QColor> _listColor(const QString& value) const;
  // The tag ids a stored tags value selects ("__last__", "default" and unreadable text: none).
  [[nodiscard]] static QStringList decodeTagIds(const QString& value);
  // Where the tag panel opens for a tap at `tap` in a window of `window`.
  [[nodiscard]] static QPoint tagsPanelPosition(QSize window, QPoint tap);

  void setExpandSubtasks(bool value);
  void setCompletionSound(bool value);
  void chooseTitleLines(const QString& value);
  void chooseSound(const QString& value);
  void choosePriority(const QString& value);
  void chooseList(const QString& value);
  // Opens the tag panel at a tap position in window coordinates.
  void _showTagsPickerOverlay(QPoint windowPos);
  [[nodiscard]] TagsPickerOverlayWidget* tagsOverlay() const;
  void closeTagsOverlay();

 private:
  void rebuild();
  void storeTags(const QString& value);

  bool _completionSoundEnabled;
  QString _completionSound;
  bool _expandSubtasks;
  QString _titleLines;
  QString _priorityMode;
  QString _tagsMode;
  QString _listMode;
  QVBoxLayout* _rows;
  QPointer<QWidget> _overlayLayer;
  QPointer<QWidget> _tagsButton;  // the current build's tags button
};
