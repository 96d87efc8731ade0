#include "ai/panel/ui/cards/record_list_import.h"

#include "app/theme/theme_provider.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_fitting_scroll_area.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "record/record_manager.h"
#include "record/record_store_ports.h"
#include "record/ui/record_form.h"
#include "todo/todo_store_ports.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString recText(const char* s) { return QString::fromUtf8(s); }

// Blind to case and white space, as the record store compares tracker names.
QString recNameKey(const QString& name) {
  QString out;
  for (const QChar c : name.toLower())
    if (!c.isSpace()) out += c;
  return out;
}

// The import's progress in the message: "state" ("", "importing", "imported"),
// the positions of the drafts stored, the last failure.
Json recProgress(const Json& extra) {
  const Json p = extra.value("recordImport", Json::object());
  return p.is_object() ? p : Json::object();
}

}  // namespace

QList<RecordItem> RecordListImportWidget::decodeRecords(const Json& list) {
  QList<RecordItem> out;
  if (!list.is_array()) return out;
  for (const Json& map : list) {
    if (!map.is_object()) continue;
    QString error;
    if (std::optional<RecordItem> r = RecordItem::fromMap(map, &error)) out << *r;
    else logLine(QStringLiteral("record card: draft dropped: ") + error);
  }
  return out;
}

QString RecordListImportWidget::valueText(const RecordItem& r) {
  if (r.value.isEmpty() && r.unit.isEmpty()) return recText("打卡");
  return r.value + r.unit;
}

QString RecordListImportWidget::timeText(const RecordItem& r) {
  return QStringLiteral("%1年%2月%3日  %4:%5")
      .arg(r.year)
      .arg(r.month)
      .arg(r.day)
      .arg(r.hour, 2, 10, QLatin1Char('0'))
      .arg(r.minute, 2, 10, QLatin1Char('0'));
}

RecordListImportWidget::RecordListImportWidget(Engine& engine, AiCardKit::MessageRef message,
                                               QList<RecordItem> records, Imported onImported, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _message(std::move(message)),
      _records(std::move(records)),
      _onImported(std::move(onImported)) {
  setObjectName(QStringLiteral("ai_record_import_card"));
  for (int i = 0; i < _records.size(); ++i) _checkedMap.insert(i, true);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  _rows = new QVBoxLayout;
  _rows->setSpacing(8);
  col->addLayout(_rows);
  col->addSpacing(12);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: %1;").arg(engine.get<ThemeProvider>().scheme().outlineVariant.name()));
  col->addWidget(divider);
  col->addSpacing(8);
  _error = AiCardKit::label(engine, {}, 12, 400, engine.get<ThemeProvider>().scheme().error, this);
  _error->setObjectName(QStringLiteral("ai_record_import_error"));
  col->addWidget(_error);
  _footer = new QWidget(this);
  auto* foot = new QHBoxLayout(_footer);
  foot->setContentsMargins(0, 0, 0, 0);
  _selectAll = new OvButton(engine, OvButton::Kind::text, recText("全选"), _footer);
  _selectAll->setObjectName(QStringLiteral("ai_record_select_all"));
  connect(_selectAll, &QPushButton::clicked, this, &RecordListImportWidget::toggleAll);
  foot->addWidget(_selectAll);
  foot->addStretch(1);
  _import = new OvButton(engine, OvButton::Kind::filled, {}, _footer);
  _import->setObjectName(QStringLiteral("ai_record_import"));
  connect(_import, &QPushButton::clicked, this, &RecordListImportWidget::importRecords);
  foot->addWidget(_import);
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  _import->setIcon(materialQIcon(QStringLiteral("check"), 18, s.onPrimary));
  _importedMark = new QWidget(_footer);
  _importedMark->setObjectName(QStringLiteral("ai_record_imported"));
  auto* mark = new QHBoxLayout(_importedMark);
  mark->setContentsMargins(0, 0, 0, 0);
  mark->setSpacing(4);
  auto* icon = new QLabel(_importedMark);
  icon->setPixmap(materialQIcon(QStringLiteral("check_circle_filled"), 18, s.primary).pixmap(18, 18));
  mark->addWidget(icon);
  mark->addWidget(AiCardKit::label(engine, recText("已导入"), 13, 600, s.primary, _importedMark));
  foot->addWidget(_importedMark);
  col->addWidget(_footer);
  if (AIChatMemory* memory = _message.memory())
    connect(memory, &AIChatMemory::messagesChanged, this, &RecordListImportWidget::rebuild);
  rebuild();
}

bool RecordListImportWidget::isImported() const {
  return json::getString(recProgress(_message.extra()), "state") == QLatin1String("imported");
}

bool RecordListImportWidget::isImporting() const {
  return json::getString(recProgress(_message.extra()), "state") == QLatin1String("importing");
}

QString RecordListImportWidget::errorText() const { return json::getString(recProgress(_message.extra()), "error"); }

QList<int> RecordListImportWidget::storedPositions() const {
  QList<int> out;
  for (const Json& p : recProgress(_message.extra()).value("stored", Json::array()))
    if (p.is_number_integer()) out << p.get<int>();
  return out;
}

void RecordListImportWidget::rebuild() {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  const bool imported = isImported();
  const bool busy = isImporting();
  const QList<int> stored = storedPositions();
  AiCardKit::clearLayout(_rows);
  for (int i = 0; i < _records.size(); ++i) {
    const RecordItem& r = _records[i];
    const bool ticked = _checkedMap.value(i, true);
    const bool open = !imported && !busy && !stored.contains(i);
    auto* row = new AiCardKit::PressableFrame(this);
    row->setObjectName(QStringLiteral("ai_record_row"));
    const QColor fill = open && ticked ? QColor(s.primary.red(), s.primary.green(), s.primary.blue(), 18) : s.surface;
    const QColor line = open && ticked ? s.primary : s.outlineVariant;
    row->setStyleSheet(QStringLiteral("QFrame#ai_record_row { background: %1; border: 1px solid %2; border-radius: 12px; }")
                           .arg(fill.name(QColor::HexArgb), line.name(QColor::HexArgb)));
    auto* line1 = new QHBoxLayout(row);
    line1->setContentsMargins(10, 8, 10, 8);
    line1->setSpacing(8);
    if (open) {
      auto* check = new AiCardKit::RoundCheck(_engine, ticked, row);
      check->setAccessibleName(recText("选择记录：") + r.name);
      connect(check, &QAbstractButton::clicked, this, [this, i](bool on) { setChecked(i, on); });
      line1->addWidget(check, 0, Qt::AlignTop);
    }
    auto* body = new QVBoxLayout;
    body->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->addWidget(AiCardKit::label(_engine, r.name, 14, 700, s.onSurface, row));
    if (open) {
      // A small edit icon, not a glyph of the text.
      auto* edit = new QLabel(row);
      edit->setObjectName(QStringLiteral("ai_record_edit_mark"));
      edit->setPixmap(materialQIcon(QStringLiteral("edit_outlined"), 12, s.onSurfaceVariant).pixmap(12, 12));
      edit->setToolTip(recText("点击编辑记录"));
      nameLine->addWidget(edit);
    }
    nameLine->addStretch(1);
    body->addLayout(nameLine);
    if (!r.type.isEmpty()) body->addWidget(AiCardKit::label(_engine, r.type, 12, 400, s.onSurfaceVariant, row));
    QLabel* value = AiCardKit::label(_engine, valueText(r), 18, 600, s.primary, row);
    value->setObjectName(QStringLiteral("ai_record_value"));
    body->addWidget(value);
    body->addWidget(AiCardKit::label(_engine, timeText(r), 12, 400, s.onSurfaceVariant, row));
    if (!r.desc.isEmpty()) body->addWidget(AiCardKit::label(_engine, r.desc, 12, 400, s.onSurfaceVariant, row));
    line1->addLayout(body, 1);
    if (open) {
      row->setCursor(Qt::PointingHandCursor);
      row->setOnPressed([this, i] { editRecord(i); });
    }
    _rows->addWidget(row);
  }
  const int ticked = int(std::count_if(_checkedMap.begin(), _checkedMap.end(), [](bool on) { return on; }));
  _selectAll->setVisible(!imported);
  _selectAll->setEnabled(!busy);
  _selectAllIcon = ticked == _records.size() ? QStringLiteral("check_box")
                   : ticked == 0             ? QStringLiteral("check_box_outline_blank")
                                             : QStringLiteral("indeterminate_check_box");
  _selectAll->setIcon(materialQIcon(_selectAllIcon, 18, s.primary));
  _import->setVisible(!imported);
  _import->setText(recText("导入 (") + QString::number(ticked) + u')');
  _import->setEnabled(!imported && !busy && ticked > 0);
  _importedMark->setVisible(imported);
  _error->setText(errorText());
  _error->setVisible(!errorText().isEmpty());
}

void RecordListImportWidget::setChecked(int position, bool checked) {
  if (isImported() || isImporting()) return;
  _checkedMap[position] = checked;
  rebuild();
}

void RecordListImportWidget::toggleAll() {
  if (isImported() || isImporting()) return;
  const bool allOn = std::all_of(_checkedMap.begin(), _checkedMap.end(), [](bool on) { return on; });
  for (bool& on : _checkedMap) on = !allOn;
  rebuild();
}

void RecordListImportWidget::importRecords() {
  if (isImported() || isImporting()) return;
  QList<int> chosen;
  for (int i = 0; i < _records.size(); ++i)
    if (_checkedMap.value(i, true)) chosen << i;
  if (chosen.isEmpty()) return;
  _message.write([](Json& extra) {
    Json p = recProgress(extra);
    p["state"] = "importing";
    p["error"] = "";
    extra["recordImport"] = p;
  });
  // The run belongs to no card; each stored draft is marked in the message at once.
  auto run = [](Engine& engine, QPointer<QWidget> context, AiCardKit::MessageRef message, QList<RecordItem> drafts,
                QList<int> chosen, Imported onImported) -> QCoro::Task<> {
    auto& records = engine.get<RecordManager>();
    net::Await<QString> loaded([&records](std::function<void(QString)> answer) {
      records.init([answer](const QString& e) { answer(e); });
    });
    QString error = co_await loaded;
    QList<RecordItem> stored;
    for (int at : chosen) {
      if (!error.isEmpty()) break;
      QList<int> done;
      for (const Json& p : recProgress(message.extra()).value("stored", Json::array()))
        if (p.is_number_integer()) done << p.get<int>();
      if (done.contains(at)) continue;
      const RecordItem& draft = drafts[at];
      const QStringList names = records.getAllCategoryNames();
      const bool known = std::any_of(names.begin(), names.end(),
                                     [&](const QString& n) { return recNameKey(n) == recNameKey(draft.name); });
      if (!known) {
        net::Await<QString> made([&](std::function<void(QString)> answer) {
          records.ensureCategoryMeta(draft.name, [answer](const QString& e) { answer(e); });
        });
        error = co_await made;
        if (!error.isEmpty()) break;
      }
      std::optional<RecordItem> written;
      net::Await<QString> created([&](std::function<void(QString)> answer) {
        records.create(draft, [answer, &written](std::optional<RecordItem> r, const QString& e) {
          written = r;
          answer(e.isEmpty() && !r ? QStringLiteral("Record not stored") : e);
        });
      });
      error = co_await created;
      if (!error.isEmpty()) break;
      if (const auto& queue = engine.get<RecordStorePorts>().syncQueue) {
        net::Await<QString> queued([&](std::function<void(QString)> answer) {
          queue->addRecordSyncTask(*written, SyncOperationType::create, [answer](const QString& e) { answer(e); });
        });
        if (const QString queueError = co_await queued; !queueError.isEmpty())
          logLine(QStringLiteral("record card: upload not queued: ") + queueError);
      }
      stored << *written;
      message.write([at](Json& extra) {
        Json p = recProgress(extra);
        if (!p.contains("stored") || !p["stored"].is_array()) p["stored"] = Json::array();
        p["stored"].push_back(at);
        extra["recordImport"] = p;
      });
    }
    if (!error.isEmpty()) {
      logLine(QStringLiteral("record card: import stopped: ") + error);
      message.write([&error](Json& extra) {
        Json p = recProgress(extra);
        p["state"] = "";
        p["error"] = recText("导入失败：") + error;
        extra["recordImport"] = p;
      });
      co_return;
    }
    if (AIChatMemory* memory = message.memory(); memory && !stored.isEmpty())
      memory->rememberRecordItems(stored, QStringLiteral("create_record"));
    AiCardKit::toast(engine, context, recText("已成功导入") + QString::number(chosen.size()) + recText("条追踪记录"), true);
    message.write([](Json& extra) {
      Json p = recProgress(extra);
      p["state"] = "imported";
      extra["recordImport"] = p;
    });
    if (onImported) onImported(stored);
  };
  QCoro::Task<> flow = run(_engine, window(), _message, _records, chosen, _onImported);
  Q_UNUSED(flow);
}

void RecordListImportWidget::replaceDraft(int position, const RecordItem& record) {
  if (position < 0 || position >= _records.size()) return;
  _records[position] = record;
  // Written back into this card's own message, found by its id.
  Json list = Json::array();
  for (const RecordItem& r : _records) list.push_back(r.toJson());
  if (!_message.write([&list](Json& extra) { extra["records"] = list; }))
    logLine(QStringLiteral("同步追踪消息 extra 失败: the message is gone"));
  rebuild();
}

OvModalDialog* RecordListImportWidget::editRecord(int position) {
  if (isImported() || isImporting() || position < 0 || position >= _records.size()) return nullptr;
  if (storedPositions().contains(position)) return nullptr;
  const RecordItem& r = _records[position];
  RecordFormPresets presets;
  presets.name = r.name;
  presets.type = r.type;
  presets.desc = r.desc;
  presets.unit = r.unit;
  presets.value = r.value;
  presets.isCheckIn = r.value.isEmpty() && r.unit.isEmpty();
  if (r.hasDate()) presets.date = DateTime::local(r.year, r.month, r.day);
  presets.time = std::make_pair(r.hour, r.minute);
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  // The 360-wide form inside the 380-wide dialog: 10 at its left, and at its
  // right 10 that the scroll bar takes when the form scrolls.
  col->setContentsMargins(0, 0, 10, 0);
  auto* form = new CreateRecordWidget(_engine, std::nullopt, presets, false, box);
  form->setFixedWidth(360);
  col->addWidget(form, 0, Qt::AlignLeft);
  auto* confirm = new OvButton(_engine, OvButton::Kind::filled, recText("确认修改"), box);
  confirm->setObjectName(QStringLiteral("ai_record_edit_confirm"));
  confirm->setFixedWidth(360);
  col->addWidget(confirm, 0, Qt::AlignLeft);
  CommonDialog::ShowOptions options;
  options.width = 380;
  options.titlePadding = 0;
  auto changed = std::make_shared<std::optional<RecordItem>>();
  const QPointer<RecordListImportWidget> self(this);
  // The form scrolls when the window is too low for it.
  auto* scroll = new OvFittingScrollArea(_engine, box);
  scroll->setObjectName(QStringLiteral("ai_record_edit_scroll"));
  OvModalDialog* dialog = CommonDialog::show(_engine, this, scroll, options, [self, changed, position](std::optional<QVariant>) {
    if (self && *changed) self->replaceDraft(position, **changed);
  });
  // 10 at the form's left in the 380-wide card; the right 10 are the box's own.
  if (QLayout* frame = dialog->card()->layout()) frame->setContentsMargins(10, 20, 0, 20);
  connect(confirm, &QPushButton::clicked, form, [form, changed, dialog = QPointer<OvModalDialog>(dialog)] {
    const std::optional<RecordItem> built = form->buildRecord();
    if (!built) return;  // the form shows why ("请输入名称") and stays open
    *changed = built;
    if (dialog) dialog->closeWith(std::nullopt);
  });
  return dialog;
}
