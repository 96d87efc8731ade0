#pragma once

#include "days_matter/birthday_csv.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class Engine;
class OvButton;
class QLabel;
class QListWidget;

// Where the birthday flows ask for files and show their preview; a slot left
// empty uses the standard dialog. Tests answer through these.
struct BirthdayCsvDialogs {
  explicit BirthdayCsvDialogs(Engine&) {}
  using PathDone = std::function<void(std::optional<QString> path)>;
  using Chosen = std::function<void(std::optional<QList<BirthdayCsvRecord>> records)>;
  std::function<void(QWidget* context, const QString& suggestedName, PathDone done)> pickSavePath;
  std::function<void(QWidget* context, PathDone done)> pickOpenPath;
  std::function<void(QWidget* context, const BirthdayCsvParseResult& result, Chosen done)> preview;
};

// Exporting every stored birthday to a CSV file, and importing birthdays from
// one through a preview. Every outcome reaches the user as one notice.
class BirthdayImportExport final {
 public:
  static void exportCsv(Engine& engine, QWidget* context);
  static void importCsv(Engine& engine, QWidget* context);
  // "Oruvelia生日导出_20260315_143005.csv"
  [[nodiscard]] static QString suggestedFileName(const DateTime& now);
};

// The records found in a file, each with a tick box; all ticked at first.
class BirthdayImportPreview final : public QWidget {
  Q_OBJECT

 public:
  BirthdayImportPreview(Engine& engine, BirthdayCsvParseResult result, QWidget* parent = nullptr);
  [[nodiscard]] QString summaryText() const;
  [[nodiscard]] QList<BirthdayCsvRecord> selectedRecords() const;
  [[nodiscard]] bool allSelected() const;
  void setAllSelected(bool selected);
  [[nodiscard]] OvButton* importButton() const { return _import; }
  [[nodiscard]] QWidget* closeButton() const { return _close; }
  [[nodiscard]] OvButton* toggleAllButton() const { return _toggleAll; }
  [[nodiscard]] QListWidget* list() const { return _list; }

 Q_SIGNALS:
  void finished(std::optional<QList<BirthdayCsvRecord>> records);

 private:
  QWidget* _close = nullptr;
  void refresh();

  Engine& _engine;
  BirthdayCsvParseResult _result;
  QSet<int> _selected;
  QListWidget* _list;
  OvButton* _toggleAll;
  OvButton* _import;
};

void showBirthdayImportPreview(Engine& engine, QWidget* context, const BirthdayCsvParseResult& result,
                               BirthdayCsvDialogs::Chosen done);
