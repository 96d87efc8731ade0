#pragma once

#include "common/search/text_search.h"
#include "common/ui/ov_cross_fade.h"
#include "common/ui/ov_widget.h"
#include "common/ui/painted_rows_accessible.h"
#include "record/record_item.h"
#include "record/utils/record_csv.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class OvButton;
class QLabel;
class QLineEdit;

// A painted column of lines of any height, each with its own drawing and taps;
// only the lines in view are drawn.
class RecordPaintedList final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  struct Line {
    QString id;
    double height = 40;
    std::function<void(QPainter&, const QRectF&)> paint;
    // A tap at a point of the line (line coordinates); nothing when absent.
    std::function<void(QPointF)> tap;
    // A line of `cells` tiles (line coordinates of each from `cell`): the keys walk
    // them (Left and Right along the lines, Up and Down to the line above or below)
    // and Return or Space taps the current one at its middle.
    int cells = 0;
    std::function<QRectF(int)> cell;
    // What a screen reader reads of each cell (one name for a line without cells);
    // a line without names is not read (a caption, a hairline).
    QStringList spoken = {};
  };

  RecordPaintedList(Engine& engine, QWidget* parent = nullptr);
  void setLines(QList<Line> lines);
  [[nodiscard]] const QList<Line>& lines() const { return _lines; }
  [[nodiscard]] QRectF lineRect(int index) const;  // viewport coordinates
  // Taps the line of that id at a point of it (as a click would).
  bool tapLine(const QString& id, QPointF at = {});
  // The tile the keys are on: its line and its place in the line (-1, -1 for none).
  [[nodiscard]] std::pair<int, int> currentCell() const { return {_keyLine, _keyCell}; }
  // What a screen reader reads: the named lines and tiles in view, each pressed as a tap on it.
  static constexpr QAccessible::Role accessibleRole = QAccessible::List;
  [[nodiscard]] QWidget* accessibleSurface() const { return viewport(); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;
  // State fades the lines' painters follow: each paint is one frame of them.
  void setRowFades(QList<class OvRowFades*> fades) { _fades = std::move(fades); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int, int) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  void relayout();
  void setKeyCell(int line, int cell);

  Engine& _engine;
  int _keyLine = -1, _keyCell = -1;
  bool _keys = false;  // the focus came by the keys: the current tile shows its mark
  QList<Line> _lines;
  QList<class OvRowFades*> _fades;
  QList<double> _tops;
  double _height = 0;
};

// The tag dialog of a tracker: a field, the tags in use as chips, and
// "清除" (only for a tracker with a tag), "取消", "确定".
void showRecordTagDialog(Engine& engine, QWidget* context, const QString& name, const QString& currentTag,
                         const QStringList& existingTags, std::function<void(const QString& tag)> onSave);

// The icon and colour editor ("外观设置"): works on a copy and hands the pair to
// `onSave` only on "保存" (which closes once `done` runs).
class RecordIconColorEditor final : public OvWidget {
  Q_OBJECT

 public:
  using Save = std::function<void(qint64 icon, qint64 color, std::function<void()> done)>;
  RecordIconColorEditor(Engine& engine, qint64 colorValue, qint64 iconCodePoint, Save onSave, QWidget* parent = nullptr);

  static const QList<quint32>& palette();
  // Black on light dots: (L + 0.05)² > 0.15.
  [[nodiscard]] static bool checkMarkIsBlack(quint32 argb);

  [[nodiscard]] qint64 workingIcon() const { return _tempIcon; }
  [[nodiscard]] qint64 workingColor() const { return _tempColor; }
  void chooseColor(quint32 argb);
  void chooseIcon(qint64 codePoint);
  void save();
  [[nodiscard]] RecordPaintedList* iconArea() const { return _icons; }
  [[nodiscard]] OvButton* saveButton() const { return _save; }
  // The colour dot the keys are on (the arrows move it, Return or Space chooses it).
  [[nodiscard]] int currentDot() const { return _dot; }
  // Where colour dot `index` is painted.
  [[nodiscard]] QRectF dotRect(int index) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;

 private:
  void rebuildIcons();

  qint64 _tempIcon;
  qint64 _tempColor;
  Save _onSave;
  RecordPaintedList* _icons = nullptr;
  OvButton* _save = nullptr;
  bool _saving = false;
  int _dot = 0;
};
void showRecordIconColorEditor(Engine& engine, QWidget* context, qint64 colorValue, qint64 iconCodePoint,
                               RecordIconColorEditor::Save onSave);

// What the record picker closes with.
struct RecordPickerItem {
  QString name;
  QString type;
  QString unit;
  qint64 colorValue = 0;
  qint64 iconCodePoint = 0;
  RecordItem record;
};
struct RecordNameGroup {
  QString name;
  qint64 colorValue = 0;
  QList<RecordPickerItem> items;
};
// The user's trackers as the picker lists them: one item per type (its newest
// record), groups newest first.
[[nodiscard]] QList<RecordNameGroup> loadRecordPickerGroups(class RecordManager& manager);
// Template grid columns: ⌊(W + 8) / 126⌋ within 1 … 4.
[[nodiscard]] int recordPickerTemplateColumns(double width);

// The record picker: the user's trackers (and their types) or the templates.
class RecordPicker final : public OvWidget {
  Q_OBJECT

 public:
  RecordPicker(Engine& engine, std::function<void(std::optional<RecordPickerItem>)> close, QWidget* parent = nullptr);

  [[nodiscard]] const QList<RecordNameGroup>& groups() const { return _allGroups; }
  [[nodiscard]] const QList<RecordNameGroup>& filteredGroups() const { return _filteredGroups; }
  [[nodiscard]] std::optional<QString> selectedName() const { return _selectedName; }
  [[nodiscard]] const RecordNameGroup* _selectedGroup() const;
  [[nodiscard]] QString hint() const;
  void select(std::optional<QString> name);
  void setSearch(const QString& text);
  void confirm();  // "确认": the group's first item without its type
  [[nodiscard]] RecordPaintedList* names() const { return _names; }
  [[nodiscard]] RecordPaintedList* right() const { return _right; }
  // The right pane's change of view as it cross-fades (none at rest).
  [[nodiscard]] OvCrossFade* rightFade() const { return _rightFade; }
  static constexpr int rightFadeMs = 220, chosenMs = 180, tintMs = 160;

 private:
  void rebuild();
  // The stretches of `text` the search matches, marked in the lists.
  [[nodiscard]] QList<MatchRange> marks(const QString& text) const;

  std::function<void(std::optional<RecordPickerItem>)> _close;
  QList<RecordNameGroup> _allGroups;
  QList<RecordNameGroup> _filteredGroups;
  std::optional<QString> _selectedName;  // none: nothing; empty: the templates
  QString _search;
  QLabel* _hint = nullptr;
  OvButton* _confirm = nullptr;
  QLineEdit* _searchField = nullptr;
  RecordPaintedList* _names = nullptr;
  QWidget* _divider = nullptr;
  RecordPaintedList* _right = nullptr;
  QString _rightView;  // which view the right pane shows: the templates, a tracker's types or the hint
  QPointer<OvCrossFade> _rightFade;
  class OvRowFades* _chosen = nullptr;  // the template entry's and the dots' change, 180 ms
  class OvRowFades* _tint = nullptr;    // a name row's tint, 160 ms
};
void showRecordPicker(Engine& engine, QWidget* context, std::function<void(std::optional<RecordPickerItem>)> done);

// The dates of a tracker's CSV export.
class RecordCsvExportDialog final : public OvWidget {
  Q_OBJECT

 public:
  RecordCsvExportDialog(Engine& engine, QList<RecordItem> records, QString categoryName,
                        std::function<void(std::optional<RecordCsvExportOptions>)> close, QWidget* parent = nullptr);
  [[nodiscard]] RecordCsvExportOptions _options() const;
  void choosePreset(int preset);
  void setCustomRange(const DateTime& start, const DateTime& end);
  [[nodiscard]] QLabel* preview() const { return _preview; }
  [[nodiscard]] OvButton* exportButton() const { return _export; }

 private:
  void refresh();

  QList<RecordItem> _records;
  QString _name;
  std::function<void(std::optional<RecordCsvExportOptions>)> _close;
  int _rangePreset = 0;
  DateTime _start, _end;
  class OvChoiceChipGroup* _presets = nullptr;
  QWidget* _customRow = nullptr;
  OvButton* _startButton = nullptr;
  OvButton* _endButton = nullptr;
  QLabel* _preview = nullptr;
  OvButton* _export = nullptr;
};
// Where the record export asks for a file; empty uses the standard dialog.
// Tests answer through it.
struct RecordCsvFiles {
  explicit RecordCsvFiles(Engine&);
  std::function<void(QWidget* context, const QString& suggestedName, std::function<void(std::optional<QString>)>)>
      pickSavePath;
  // The file the record import reads; none when cancelled.
  std::function<void(QWidget* context, std::function<void(std::optional<QString>)>)> pickOpenPath;
};

// The export of one tracker: the dialog, then a save dialog, then the file
// (UTF-8 with its mark, written atomically).
void exportRecordCsv(Engine& engine, QWidget* context, const QString& name, std::function<void(bool)> done = {});
