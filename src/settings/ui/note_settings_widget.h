#pragma once

#include "common/ui/ov_widget.h"

class QVBoxLayout;

// The section "便签设置": how the note list shows its notes (list or grid, lines of
// preview) and how it sorts them. Copies the settings when it is made; each change is
// stored at once with the debounced save, and a new sort order re-sorts the notes.
class NoteSettingsWidget final : public OvWidget {
  Q_OBJECT

 public:
  NoteSettingsWidget(Engine& engine, bool isStandalonePage, QWidget* parent = nullptr);

  [[nodiscard]] QStringList rowTitles() const;
  [[nodiscard]] QWidget* row(const QString& title) const;
  [[nodiscard]] static QString sortModeLabel(const QString& mode);

  void chooseDisplayMode(const QString& mode);
  void chooseSortMode(const QString& mode);
  void choosePreviewLines(int lines);

 private:
  void rebuild();

  QString _sortMode;
  qint64 _previewLines;
  QString _displayMode;
  QVBoxLayout* _rows;
};
