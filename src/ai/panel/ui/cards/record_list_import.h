#pragma once

#include "ai/panel/ui/cards/ai_card_kit.h"
#include "record/record_item.h"

#include <QHash>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class OvButton;
class OvModalDialog;
class QVBoxLayout;

// The tracking-record drafts the assistant prepared: one row each with a check
// box, tapped to edit in the record form, and "导入 (N)" for the ticked ones.
// The drafts, the import's progress and which drafts are stored live in the
// card's message, so a card built again shows them and a second press after a
// failure stores only the drafts not stored yet.
class RecordListImportWidget final : public QWidget {
  Q_OBJECT

 public:
  using Imported = std::function<void(const QList<RecordItem>& stored)>;

  RecordListImportWidget(Engine& engine, AiCardKit::MessageRef message, QList<RecordItem> records, Imported onImported,
                         QWidget* parent = nullptr);

  // The drafts of a message's "records": maps decoded, anything else dropped.
  [[nodiscard]] static QList<RecordItem> decodeRecords(const Json& list);
  // "打卡" for a check-in draft, else the value followed by the unit.
  [[nodiscard]] static QString valueText(const RecordItem& record);
  // "2024年5月1日  07:05"
  [[nodiscard]] static QString timeText(const RecordItem& record);

  [[nodiscard]] const QList<RecordItem>& records() const { return _records; }
  [[nodiscard]] bool isImported() const;
  [[nodiscard]] bool isImporting() const;
  [[nodiscard]] QString errorText() const;
  void setChecked(int position, bool checked);
  void toggleAll();
  void importRecords();
  // Opens the record form on a draft; "确认修改" replaces it (the dialog returned for tests).
  OvModalDialog* editRecord(int position);
  [[nodiscard]] OvButton* importButton() const { return _import; }
  [[nodiscard]] OvButton* selectAllButton() const { return _selectAll; }
  // The icon of "全选": a ticked box when every draft is ticked, an empty one
  // when none is, a partly ticked one otherwise.
  [[nodiscard]] const QString& selectAllIcon() const { return _selectAllIcon; }
  // The check and "已导入" that stand in the buttons' place once imported.
  [[nodiscard]] QWidget* importedMark() const { return _importedMark; }

 private:
  void rebuild();
  void replaceDraft(int position, const RecordItem& record);
  [[nodiscard]] QList<int> storedPositions() const;

  Engine& _engine;
  AiCardKit::MessageRef _message;
  QList<RecordItem> _records;
  Imported _onImported;
  QHash<int, bool> _checkedMap;
  QVBoxLayout* _rows = nullptr;
  QWidget* _footer = nullptr;
  OvButton* _import = nullptr;
  OvButton* _selectAll = nullptr;
  QString _selectAllIcon;
  QWidget* _importedMark = nullptr;
  QLabel* _error = nullptr;
};
