#pragma once

#include "common/export/ui/document_output.h"
#include "common/ui/ov_widget.h"
#include "note/note_card.h"
#include "note/note_item.h"

#include <QImage>

#include <functional>

class OvButton;
class QHBoxLayout;

// "导出便签图片": a live preview of the note's card, the theme strip, the
// display options and "另存为", which writes exactly the previewed card as a
// PNG where the user chooses. The card shows the note as stored.
class NoteImageExportPanel final : public OvWidget {
  Q_OBJECT

 public:
  using Saver = std::function<void(QWidget* parent, SystemExportDocumentSaver::Request request,
                                   std::function<void(const SystemExportDocumentSaver::Outcome&)> done)>;

  NoteImageExportPanel(Engine& engine, NoteItem note, std::function<void()> close, QWidget* parent = nullptr);

  [[nodiscard]] const NoteCard::Options& options() const { return _options; }
  [[nodiscard]] const QList<NoteCard::Block>& blocks() const { return _blocks; }
  void selectTheme(int index);
  // "横线", "全文", "标签", "日期", "色块".
  void toggleOption(const QString& label);
  // The option chips shown now, in order.
  [[nodiscard]] QStringList optionLabels() const;
  [[nodiscard]] bool isSaving() const { return _saving; }

  // The note's pictures as far as they have arrived.
  [[nodiscard]] NoteCard::Images images() const;
  // The previewed card at three times its size.
  [[nodiscard]] QImage captureImage() const;
  void saveImage();
  // How the file is written (the system save dialog unless a test sets another).
  Saver saver;

 protected:
  void themeChanged() override;

 private:
  void rebuildChips();
  void refresh();
  void captureAndSave();

  NoteItem _note;
  QList<NoteCard::Block> _blocks;
  NoteCard::Options _options;
  std::function<void()> _close;
  bool _saving = false;
  QWidget* _preview = nullptr;
  class OvSideScrollArea* _chipScroller = nullptr;
  QHBoxLayout* _chipRow = nullptr;
  QList<QWidget*> _thumbnails;
  OvButton* _saveButton = nullptr;
};
