#include "cycle/ui/cycle_editor.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "common/ui/accessible_role.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/ov_dismiss_keyboard_region.h"
#include "common/ui/ov_divider.h"
#include "common/ui/ov_fitting_scroll_area.h"
#include "common/ui/ov_flow_layout.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_picker_button.h"
#include "cycle/cycle_manager.h"
#include "cycle/ui/cycle_calendar_paint.h"
#include "cycle/ui/cycle_theme.h"
#include "engine/engine.h"
#include "app/theme/theme_provider.h"
#include "picker/ui/date_picker_service.h"
#include "common/ui/setting_rows.h"
#include "utils/utils_app.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QList<OvChoiceChipOption> cycleLevelOptions(bool flow, int storedLevel, const QColor& markColor) {
  QList<OvChoiceChipOption> out;
  // The top level is offered only to a record that already holds it.
  const int top = storedLevel == 5 ? 5 : 4;
  const CycleMeasure measure = flow ? CycleMeasure::flow : CycleMeasure::pain;
  for (int level = 0; level <= top; ++level) {
    // The chips take the cycle's rose, not the app's accent.
    OvChoiceChipOption option{level, flow ? cycleFlowLevelLabel(level) : cyclePainLevelLabel(level), {}, markColor};
    // Each level but "未记录" carries its glyph.
    if (level > 0)
      option.leadingMark = [measure, level, markColor](QPainter& p, const QRectF& box) {
        paintCycleLevelMark(p, box, measure, level, markColor);
      };
    out << option;
  }
  return out;
}

QLabel* cycleSectionTitle(const QString& text, const ColorScheme& s, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color:%1;font-weight:600;").arg(s.onSurface.name()));
  return label;
}

// A section's head: its icon, then its title.
QWidget* cycleSection(const QString& icon, const QString& title, const ColorScheme& s, QWidget* parent) {
  auto* head = new QWidget(parent);
  auto* row = new QHBoxLayout(head);
  row->setContentsMargins(0, 4, 0, 0);
  row->setSpacing(6);
  auto* glyph = new QLabel(head);
  glyph->setObjectName(QStringLiteral("cycle-section-icon"));
  glyph->setPixmap(ovIconPixmap(icon, 18, s.primary));
  glyph->setFixedSize(18, 18);
  row->addWidget(glyph);
  row->addWidget(cycleSectionTitle(title, s, head));
  row->addStretch();
  return head;
}

}  // namespace

CycleEditor::CycleEditor(Engine& engine, CycleManager& manager, const QDate& date, bool isPeriod,
                         std::optional<CyclePeriod> period, std::optional<CycleDay> day, QWidget* parent)
    : QWidget(parent), _engine(engine), _manager(manager), _date(date), _isPeriod(isPeriod), _period(std::move(period)),
      _account(manager.currentAccount()) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 0, 20, 0);
  column->setSpacing(7);
  const ColorScheme s = cycleScheme(engine.get<ThemeProvider>().scheme());
  // The head: the title and, at its right, the round close button.
  auto* head = new QWidget(this);
  head->setObjectName(QStringLiteral("cycle-editor-header"));
  auto* headRow = new QHBoxLayout(head);
  headRow->setContentsMargins(0, 0, 0, 0);
  auto* titleLabel = new QLabel(title(), head);
  titleLabel->setWordWrap(true);
  titleLabel->setFont(engine.get<ThemeProvider>().font(16, 600));
  titleLabel->setStyleSheet(QStringLiteral("color:%1;").arg(s.onSurface.name()));
  headRow->addWidget(titleLabel, 1);
  OvAppBarActionOptions closeLook;
  closeLook.foregroundColor = s.onSurfaceVariant;
  _close = OvAppBarActionButton::icon(engine, QStringLiteral("close"), {}, QStringLiteral("关闭"), closeLook, head);
  _close->setObjectName(QStringLiteral("cycle-editor-close"));
  headRow->addWidget(_close, 0, Qt::AlignVCenter);
  column->addWidget(head);
  column->addWidget(ovDivider(s, this));
  // Between the head and the foot the form scrolls when the dialog is too low for it.
  auto* bodyWidget = new QWidget(this);
  auto* body = new QVBoxLayout(bodyWidget);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(10);
  if (_isPeriod) {
    _start = _period ? _period->start : date;
    // A new period starts as one day ending on the selected day, unless a later
    // period makes an open end impossible.
    _end = _period ? _period->end : (requiresEnd() ? std::nullopt : std::optional(date));
    const auto dateRow = [&](const QString& title, OvPickerButton*& button, bool end) {
      button = new OvPickerButton(engine, QString(), {}, QString(), {}, this);
      button->setObjectName(end ? QStringLiteral("cycle-period-end") : QStringLiteral("cycle-period-start"));
      OvPickerButton::Options look;
      look.maxWidth = 200;
      look.height = 32;
      look.icon = OvIcon::calendar;
      button->setOptions(look);
      button->setOnTapDown([this, end](QPoint) { pick(end); });
      body->addWidget(new SettingOptionTile(engine, title, QString(), button, {}, {}, {}, this));
    };
    dateRow(QStringLiteral("开始日期"), _startButton, false);
    dateRow(QStringLiteral("结束日期"), _endButton, true);
    auto* clearRow = new QHBoxLayout;
    clearRow->addStretch();
    _notEnded = new OvButton(engine, OvButton::Kind::text, QStringLiteral("尚未结束"), this);
    _notEnded->setObjectName(QStringLiteral("cycle-period-not-ended"));
    connect(_notEnded, &QPushButton::clicked, this, [this] {
      Utils::playVibration();
      _end.reset();
      refresh();
    });
    clearRow->addWidget(_notEnded);
    body->addLayout(clearRow);
    _hint = new QLabel(this);
    _hint->setWordWrap(true);
    _hint->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(s.onSurfaceVariant.name()));
    body->addWidget(_hint);
  } else {
    const CycleDay record = day.value_or(CycleDay{date});
    _flow = record.effectiveFlowLevel();
    _pain = record.effectivePainLevel();
    _symptoms = record.symptoms;
    body->addWidget(cycleSection(QStringLiteral("water_drop_filled"), QStringLiteral("经量"), s, this));
    _flowGroup = new OvChoiceChipGroup(engine, cycleLevelOptions(true, _flow, s.primary), _flow,
                                       [this](const QVariant& v) { setFlowLevel(v.toInt()); }, this);
    body->addWidget(_flowGroup);
    body->addWidget(cycleSection(QStringLiteral("bolt"), QStringLiteral("疼痛"), s, this));
    _painGroup = new OvChoiceChipGroup(engine, cycleLevelOptions(false, _pain, s.primary), _pain,
                                       [this](const QVariant& v) { setPainLevel(v.toInt()); }, this);
    body->addWidget(_painGroup);
    body->addWidget(cycleSection(QStringLiteral("healing"), QStringLiteral("症状与感受"), s, this));
    // A wrapping row: as many chips to a line as the form's width holds.
    auto* chipRow = new QWidget(this);
    auto* chips = new OvFlowLayout(chipRow, 6, 6);
    chips->setContentsMargins(0, 0, 0, 0);
    for (const QString& key : cycleSymptomKeys()) {
      auto* chip = new QPushButton(cycleSymptomLabel(key), chipRow);
      chip->setCheckable(true);
      chip->setChecked(_symptoms.contains(key));
      chip->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:12px;padding:4px 10px;color:%5;background:transparent;}"
                                         "QPushButton:checked{background:%2;color:%3;border-color:%4;}")
                              .arg(s.outlineVariant.name(), s.primaryContainer.name(), s.onPrimaryContainer.name(),
                                   s.primary.name(), s.onSurface.name()));
      connect(chip, &QPushButton::clicked, this, [this, key] {
        Utils::playVibration();
        toggleSymptom(key);
      });
      chips->addWidget(chip);
      _symptomButtons << chip;
    }
    body->addWidget(chipRow);
  }
  _notes = new QPlainTextEdit(this);
  styleOvScrollBars(_engine, _notes);
  _notes->setPlaceholderText(QStringLiteral("记下想留意的变化"));
  _notes->setPlainText(_isPeriod ? (_period ? _period->notes : QString()) : (day ? day->notes : QString()));
  _notes->setObjectName(QStringLiteral("cycle-notes"));
  makeFormTextArea(_notes);
  styleCycleInput(_notes, s);
  fitOvTextAreaToLines(_notes, 2, 4);
  // The label stands close above its field.
  auto* notesField = new QVBoxLayout;
  notesField->setSpacing(6);
  notesField->addWidget(cycleInputLabel(engine, _notes, QStringLiteral("备注（可选）"), s));
  notesField->addWidget(_notes);
  body->addLayout(notesField);
  // At most 2000 characters, counted under the field.
  _notesCounter = new QLabel(this);
  _notesCounter->setObjectName(QStringLiteral("cycle-notes-counter"));
  _notesCounter->setAlignment(Qt::AlignRight);
  _notesCounter->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(s.onSurfaceVariant.name()));
  body->addWidget(_notesCounter);
  body->addStretch(1);  // room to spare goes below the form, not between its fields
  _body = new OvFittingScrollArea(engine, bodyWidget, this);
  _body->setObjectName(QStringLiteral("cycle-editor-body"));
  column->addWidget(_body, 1);
  connect(_notes, &QPlainTextEdit::textChanged, this, [this] { limitNotes(); });
  limitNotes();
  _errorLabel = new QLabel(this);
  _errorLabel->setObjectName(QStringLiteral("cycle-editor-error"));
  _errorLabel->setWordWrap(true);
  markLiveRegion(_errorLabel);
  _errorLabel->setStyleSheet(QStringLiteral("color:%1;").arg(s.error.name()));
  _errorLabel->hide();
  column->addWidget(_errorLabel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  _cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"), this);
  _save = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("保存"), this);
  buttons->addWidget(_cancel);
  buttons->addWidget(_save);
  column->addLayout(buttons);
  connect(_cancel, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    requestClose();
  });
  connect(_save, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    save();
  });
  refresh();
  _initialDraft = draft();
  // Another account signed in underneath: the form gives way to a notice.
  connect(&_manager, &CycleManager::changed, this, [this] {
    if (!_accountSwitched && _manager.currentAccount() != _account) showAccountSwitched();
  });
}

void CycleEditor::showAccountSwitched() {
  _accountSwitched = true;
  // Nothing typed for the other account stays behind in the form.
  _notes->clear();
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->hide();
  auto* column = static_cast<QVBoxLayout*>(layout());
  const ColorScheme s = cycleScheme(_engine.get<ThemeProvider>().scheme());
  auto* notice = new QLabel(QStringLiteral("账号已切换，请关闭编辑器后重新打开。原账号资料已保留。"), this);
  notice->setObjectName(QStringLiteral("cycle-editor-account-switched"));
  notice->setWordWrap(true);
  notice->setStyleSheet(QStringLiteral("color:%1;").arg(s.onSurface.name()));
  column->addWidget(notice);
  column->addSpacing(16);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* close = new OvButton(_engine, OvButton::Kind::text, QStringLiteral("关闭"), this);
  close->setObjectName(QStringLiteral("cycle-editor-account-close"));
  connect(close, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    if (onClose) onClose();
  });
  row->addWidget(close);
  column->addLayout(row);
  notice->show();
  close->show();
}

int CycleEditor::notesLength(const QString& text) {
  // Characters as the user sees them: an emoji of several code points is one.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (graphemes.toNextBoundary() > 0) ++count;
  return count;
}

void CycleEditor::limitNotes() {
  const QString text = _notes->toPlainText();
  int length = notesLength(text);
  if (length > maxNotesLength) {
    // Keep the first 2000 characters; the cursor goes to the end.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int cut = 0;
    for (int i = 0; i < maxNotesLength; ++i) cut = int(graphemes.toNextBoundary());
    _notes->setPlainText(text.left(cut));
    _notes->moveCursor(QTextCursor::End);
    return;  // setPlainText ran this again
  }
  _notesCounter->setText(QStringLiteral("%1/%2").arg(length).arg(maxNotesLength));
}

QString CycleEditor::draft() const {
  QStringList sorted = _symptoms;
  sorted.sort();
  return QStringList{_isPeriod ? cycleDateKey(_start) : cycleDateKey(_date),
                     _isPeriod && _end ? cycleDateKey(*_end) : QString(), QString::number(_flow),
                     QString::number(_pain), sorted.join(QLatin1Char(',')), _notes->toPlainText()}
      .join(QChar(0));
}

void CycleEditor::requestClose() {
  if (_accountSwitched) {
    if (onClose) onClose();
    return;
  }
  if (_saving || _prompting) return;
  if (draft() == _initialDraft) {
    if (onClose) onClose();
    return;
  }
  _prompting = true;
  auto* text = new QLabel(QStringLiteral("这些修改尚未保存，继续编辑可保留当前内容。"));
  styleCycleDialogText(_engine, text);
  text->setWordWrap(true);
  text->setContentsMargins(0, 0, 0, 8);
  QPointer<CycleEditor> self(this);
  showCycleQuestion(_engine, this, text, QStringLiteral("放弃未保存的修改？"), 360, QStringLiteral("继续编辑"),
                    QStringLiteral("放弃修改"), false, [self](bool discard) {
                      if (!self) return;
                      self->_prompting = false;
                      if (discard && self->onClose) self->onClose();
                    });
}

void showCycleQuestion(Engine& engine, QWidget* context, QWidget* content, const QString& title, int width,
                       const QString& no, const QString& yes, bool yesFilled, std::function<void(bool yes)> done) {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 8, 0, 0);  // the card's padding holds the text and the buttons alike
  row->addStretch();
  auto* noButton = new OvButton(engine, OvButton::Kind::text, no, bar);
  auto* yesButton = new OvButton(engine, yesFilled ? OvButton::Kind::filled : OvButton::Kind::text, yes, bar);
  row->addWidget(noButton);
  row->addWidget(yesButton);
  useCycleButtons(bar);
  CommonDialog::ShowOptions options = cycleDialogOptions(engine, title);
  options.width = width;
  options.bottom = bar;
  auto* dialog = CommonDialog::show(engine, context, content, options, [done](std::optional<QVariant> answer) {
    done(answer && answer->toBool());
  });
  QObject::connect(noButton, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(false); });
  QObject::connect(yesButton, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(true); });
}

QString CycleEditor::title() const {
  if (!_isPeriod) return cycleDateKey(_date) + QStringLiteral(" · 每日记录");
  return _period ? QStringLiteral("修改经期") : QStringLiteral("记录经期");
}

bool CycleEditor::requiresEnd() const {
  const QDate start = _isPeriod && _start.isValid() ? _start : (_period ? _period->start : _date);
  for (const CyclePeriod& p : _manager.periods())
    if ((!_period || p.id != _period->id) && p.start > start) return true;
  return false;
}

void CycleEditor::setFlowLevel(int level) {
  _flow = level;
  if (_flowGroup) _flowGroup->setValue(level);
}

void CycleEditor::setPainLevel(int level) {
  _pain = level;
  if (_painGroup) _painGroup->setValue(level);
}

void CycleEditor::toggleSymptom(const QString& key) {
  if (_symptoms.contains(key)) _symptoms.removeAll(key);
  else _symptoms << key;
  const qsizetype i = cycleSymptomKeys().indexOf(key);
  if (i >= 0 && i < _symptomButtons.size()) _symptomButtons.at(i)->setChecked(_symptoms.contains(key));
}

void CycleEditor::refresh() {
  if (_isPeriod) {
    const bool needEnd = requiresEnd();
    _startButton->setLabel(cycleDateKey(_start), {});
    _endButton->setLabel(endLabel(), {});
    _notEnded->setVisible(_end && !needEnd);
    _hint->setText(needEnd ? QStringLiteral("这次经期之后已有记录，请填写实际结束日期。")
                           : QStringLiteral("只记录已发生的日期，尚未结束时保持进行中。"));
    for (OvPickerButton* button : {_startButton, _endButton}) {
      button->setEnabled(!_saving);
      button->updateGeometry();
    }
    _notEnded->setEnabled(!_saving);
  }
  for (QPushButton* b : _symptomButtons) b->setEnabled(!_saving);
  if (_flowGroup) _flowGroup->setEnabled(!_saving);
  if (_painGroup) _painGroup->setEnabled(!_saving);
  _close->setOnPressed(_saving ? std::function<void()>() : std::function<void()>([this] {
    Utils::playVibration();
    requestClose();
  }));
  _notes->setEnabled(!_saving);
  _save->setText(_saving ? QStringLiteral("保存中…") : QStringLiteral("保存"));
  _save->setEnabled(!_saving);
  _cancel->setEnabled(!_saving);
  if (_errorLabel->text() != _error) {
    _errorLabel->setText(_error);
    _errorLabel->setAccessibleName(_error);
    _errorLabel->setVisible(!_error.isEmpty());
    if (!_error.isEmpty()) announceLiveRegion(_errorLabel);
  }
}

QString CycleEditor::endLabel() const {
  if (_end) return cycleDateKey(*_end);
  return requiresEnd() ? QStringLiteral("选择结束日期") : QStringLiteral("进行中");
}

void CycleEditor::pick(bool end) {
  if (_saving) return;
  const QDate initial = end ? _end.value_or(_start) : _start;
  QPointer<CycleEditor> self(this);
  DatePickerService::showSolar(_engine, this, DateTime::local(initial.year(), initial.month(), initial.day()),
                               [self, end](int year, int month, int day) {
                                 if (self) self->pickDate(end, QDate(year, month, day));
                               });
}

void CycleEditor::pickDate(bool end, const QDate& date) {
  // A date picked anew clears the error line of the last save.
  _error.clear();
  if (end) _end = date;
  else _start = date;
  refresh();
}

void CycleEditor::save() {
  if (_saving) return;
  _saving = true;
  _error.clear();
  refresh();
  QPointer<CycleEditor> self(this);
  auto finished = [self](std::optional<CycleError> error) {
    if (!self) return;
    if (!error) {
      if (self->onClose) self->onClose();
      return;
    }
    self->_saving = false;
    self->_error = cycleErrorMessage(*error);
    self->refresh();
  };
  if (_manager.currentAccount() != _account)
    return finished(CycleError::state(QStringLiteral("账号已切换，请关闭编辑器后重新打开")));
  const QString notes = _notes->toPlainText().trimmed();
  if (_isPeriod) {
    if (!_end && requiresEnd())
      return finished(CycleError::format(QStringLiteral("请选择这次经期的结束日期，后面已有其他经期记录")));
    CyclePeriod p{_period ? _period->id : cycleNewUuid(), _start, _end, notes};
    _manager.savePeriod(p, finished);
    return;
  }
  CycleDay day{_date, cycleFlowLevelToCode(_flow), cyclePainLevelToCode(_pain), _symptoms, notes};
  day.symptoms.sort();
  if (_flow > 0) day.details.flowLevel = _flow;
  if (_pain > 0) day.details.painLevel = _pain;
  _manager.saveDay(day, finished);
}

int cycleEditorDialogHeight(int windowHeight) { return std::clamp(windowHeight - 64, 240, 700); }

namespace {

void cycleShowEditor(Engine& engine, QWidget* context, CycleEditor* editor, std::function<void()> closed) {
  useCycleButtons(editor);
  CommonDialog::ShowOptions options = cycleDialogOptions(engine);  // the form has its own head
  options.width = 480;
  const QWidget* top = context ? context->window() : nullptr;
  options.maxHeight = cycleEditorDialogHeight(top ? top->height() : 0);
  // A click outside the form's text takes the caret out of the notes.
  auto* region = new OvDismissKeyboardRegion(editor);
  auto* dialog = CommonDialog::show(engine, context, region, options, [closed](std::optional<QVariant>) {
    if (closed) closed();
  });
  QPointer<OvModalDialog> guard(dialog);
  // Escape and a click beside go through the form, which asks before dropping
  // unsaved input (and closes at once on the account-switched panel).
  QPointer<CycleEditor> form(editor);
  dialog->setDismissHandler([form] {
    if (form) form->requestClose();
  });
  editor->onClose = [guard] {
    if (guard) guard->closeWith(std::nullopt);
  };
}

}  // namespace

void showCyclePeriodEditor(Engine& engine, QWidget* context, const QDate& date, std::optional<CyclePeriod> period,
                           std::function<void()> closed) {
  auto& manager = engine.get<CycleManager>();
  cycleShowEditor(engine, context, new CycleEditor(engine, manager, date, true, std::move(period), std::nullopt),
                  std::move(closed));
}

void showCycleDayEditor(Engine& engine, QWidget* context, const QDate& date, std::optional<CycleDay> day,
                        std::function<void()> closed) {
  auto& manager = engine.get<CycleManager>();
  cycleShowEditor(engine, context, new CycleEditor(engine, manager, date, false, std::nullopt, std::move(day)),
                  std::move(closed));
}
