#include "cycle/ui/cycle_editor.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "cycle/cycle_manager.h"
#include "cycle/ui/cycle_theme.h"
#include "engine/engine.h"
#include "app/theme/theme_provider.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QTimer>
#include <QLineEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

QList<OvChoiceChipOption> cycleLevelOptions(bool flow, int storedLevel) {
  QList<OvChoiceChipOption> out;
  // The top level is offered only to a record that already holds it.
  const int top = storedLevel == 5 ? 5 : 4;
  for (int level = 0; level <= top; ++level)
    out << OvChoiceChipOption{level, flow ? cycleFlowLevelLabel(level) : cyclePainLevelLabel(level), {}, {}};
  return out;
}

QLabel* cycleSectionTitle(const QString& text, const ColorScheme& s, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color:%1;font-weight:600;").arg(s.onSurface.name()));
  return label;
}

// A click into a date field selects the part under it (year, month or day), so the
// digits typed next replace that part instead of being refused as a longer number.
class SelectSectionOnClick final : public QObject {
 public:
  explicit SelectSectionOnClick(QDateEdit* field) : QObject(field), _field(field) {
    if (auto* text = field->findChild<QLineEdit*>()) text->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) _field->setSelectedSection(_field->currentSection());
    return false;
  }

 private:
  QDateEdit* _field;
};

}  // namespace

CycleEditor::CycleEditor(Engine& engine, CycleManager& manager, const QDate& date, bool isPeriod,
                         std::optional<CyclePeriod> period, std::optional<CycleDay> day, QWidget* parent)
    : QWidget(parent), _engine(engine), _manager(manager), _date(date), _isPeriod(isPeriod), _period(std::move(period)),
      _account(manager.currentAccount()) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 4, 20, 12);
  column->setSpacing(10);
  const ColorScheme s = cycleScheme(engine.get<ThemeProvider>().scheme());
  if (_isPeriod) {
    const QDate start = _period ? _period->start : date;
    auto* startRow = new QHBoxLayout;
    startRow->addWidget(cycleSectionTitle(QStringLiteral("开始日期"), s, this));
    _startEdit = new QDateEdit(start, this);
    _startEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    _startEdit->setCalendarPopup(true);
    new SelectSectionOnClick(_startEdit);
    startRow->addStretch();
    startRow->addWidget(_startEdit);
    column->addLayout(startRow);
    auto* endRow = new QHBoxLayout;
    endRow->addWidget(cycleSectionTitle(QStringLiteral("结束日期"), s, this));
    endRow->addStretch();
    _ongoing = new QCheckBox(QStringLiteral("进行中"), this);
    _ongoing->setStyleSheet(QStringLiteral("color:%1;").arg(s.onSurface.name()));
    endRow->addWidget(_ongoing);
    _endEdit = new QDateEdit(this);
    _endEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    _endEdit->setCalendarPopup(true);
    new SelectSectionOnClick(_endEdit);
    endRow->addWidget(_endEdit);
    column->addLayout(endRow);
    // A new period starts as one day ending on the selected day, unless a later
    // period makes an open end impossible.
    const std::optional<QDate> end = _period ? _period->end : (requiresEnd() ? std::nullopt : std::optional(date));
    _endEdit->setDate(end.value_or(start));
    _ongoing->setChecked(!end && !requiresEnd());
    _hint = new QLabel(this);
    _hint->setWordWrap(true);
    _hint->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(s.onSurfaceVariant.name()));
    column->addWidget(_hint);
    // A date picked anew clears the error line of the last save.
    const auto picked = [this] {
      _error.clear();
      refresh();
    };
    connect(_ongoing, &QCheckBox::toggled, this, picked);
    connect(_startEdit, &QDateEdit::dateChanged, this, picked);
    connect(_endEdit, &QDateEdit::dateChanged, this, picked);
  } else {
    const CycleDay record = day.value_or(CycleDay{date});
    _flow = record.effectiveFlowLevel();
    _pain = record.effectivePainLevel();
    _symptoms = record.symptoms;
    column->addWidget(cycleSectionTitle(QStringLiteral("经量"), s, this));
    _flowGroup = new OvChoiceChipGroup(engine, cycleLevelOptions(true, _flow), _flow,
                                       [this](const QVariant& v) { setFlowLevel(v.toInt()); }, this);
    column->addWidget(_flowGroup);
    column->addWidget(cycleSectionTitle(QStringLiteral("疼痛"), s, this));
    _painGroup = new OvChoiceChipGroup(engine, cycleLevelOptions(false, _pain), _pain,
                                       [this](const QVariant& v) { setPainLevel(v.toInt()); }, this);
    column->addWidget(_painGroup);
    column->addWidget(cycleSectionTitle(QStringLiteral("症状与感受"), s, this));
    auto* chips = new QGridLayout;
    chips->setSpacing(6);
    int chipIndex = 0;
    for (const QString& key : cycleSymptomKeys()) {
      auto* chip = new QPushButton(cycleSymptomLabel(key), this);
      chip->setCheckable(true);
      chip->setChecked(_symptoms.contains(key));
      chip->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:12px;padding:4px 10px;color:%5;background:transparent;}"
                                         "QPushButton:checked{background:%2;color:%3;border-color:%4;}")
                              .arg(s.outlineVariant.name(), s.primaryContainer.name(), s.onPrimaryContainer.name(),
                                   s.primary.name(), s.onSurface.name()));
      connect(chip, &QPushButton::clicked, this, [this, key] { toggleSymptom(key); });
      chips->addWidget(chip, chipIndex / 4, chipIndex % 4);
      ++chipIndex;
      _symptomButtons << chip;
    }
    column->addLayout(chips);
  }
  column->addWidget(cycleSectionTitle(QStringLiteral("备注（可选）"), s, this));
  _notes = new QPlainTextEdit(this);
  styleOvScrollBars(_engine, _notes);
  _notes->setPlaceholderText(QStringLiteral("记下想留意的变化"));
  _notes->setPlainText(_isPeriod ? (_period ? _period->notes : QString()) : (day ? day->notes : QString()));
  _notes->setObjectName(QStringLiteral("cycle-notes"));
  makeFormTextArea(_notes);
  _notes->setFixedHeight(84);
  _notes->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:1px solid %3;border-radius:12px;padding:6px;}")
                            .arg(s.surface.name(), s.onSurface.name(), s.outlineVariant.name()));
  column->addWidget(_notes);
  // At most 2000 characters, counted under the field.
  _notesCounter = new QLabel(this);
  _notesCounter->setObjectName(QStringLiteral("cycle-notes-counter"));
  _notesCounter->setAlignment(Qt::AlignRight);
  _notesCounter->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(s.onSurfaceVariant.name()));
  column->addWidget(_notesCounter);
  connect(_notes, &QPlainTextEdit::textChanged, this, [this] { limitNotes(); });
  limitNotes();
  _errorLabel = new QLabel(this);
  _errorLabel->setWordWrap(true);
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
  connect(_cancel, &QPushButton::clicked, this, [this] { requestClose(); });
  connect(_save, &QPushButton::clicked, this, [this] { save(); });
  refresh();
  _initialDraft = draft();
  // Another account signed in underneath: the form gives way to a notice.
  connect(&_manager, &CycleManager::changed, this, [this] {
    if (!_accountSwitched && _manager.currentAccount() != _account) showAccountSwitched();
  });
}

void CycleEditor::showAccountSwitched() {
  _accountSwitched = true;
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->hide();
  auto* column = static_cast<QVBoxLayout*>(layout());
  const ColorScheme s = cycleScheme(_engine.get<ThemeProvider>().scheme());
  auto* notice = new QLabel(QStringLiteral("账号已切换，请关闭编辑器后重新打开。原账号资料已保留。"), this);
  notice->setObjectName(QStringLiteral("cycle-editor-account-switched"));
  notice->setWordWrap(true);
  notice->setStyleSheet(QStringLiteral("color:%1;").arg(s.onSurface.name()));
  column->addWidget(notice);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* close = new OvButton(_engine, OvButton::Kind::filled, QStringLiteral("关闭"), this);
  close->setObjectName(QStringLiteral("cycle-editor-account-close"));
  connect(close, &QPushButton::clicked, this, [this] {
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
  const bool open = _ongoing && _ongoing->isChecked();
  return QStringList{_startEdit ? cycleDateKey(_startEdit->date()) : cycleDateKey(_date),
                     _endEdit && !open ? cycleDateKey(_endEdit->date()) : QString(), QString::number(_flow),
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
  text->setWordWrap(true);
  text->setContentsMargins(20, 0, 20, 8);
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
  row->setContentsMargins(16, 0, 16, 12);
  row->addStretch();
  auto* noButton = new OvButton(engine, OvButton::Kind::text, no, bar);
  auto* yesButton = new OvButton(engine, yesFilled ? OvButton::Kind::filled : OvButton::Kind::text, yes, bar);
  row->addWidget(noButton);
  row->addWidget(yesButton);
  useCycleButtons(bar);
  CommonDialog::ShowOptions options;
  options.titleText = title;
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
  const QDate start = _startEdit ? _startEdit->date() : (_period ? _period->start : _date);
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
    if (needEnd && _ongoing->isChecked()) _ongoing->setChecked(false);
    _ongoing->setEnabled(!needEnd && !_saving);
    _endEdit->setEnabled(!_ongoing->isChecked() && !_saving);
    _hint->setText(needEnd ? QStringLiteral("这次经期之后已有记录，请填写实际结束日期。")
                           : QStringLiteral("只记录已发生的日期，尚未结束时保持进行中。"));
    _startEdit->setEnabled(!_saving);
  }
  for (QPushButton* b : _symptomButtons) b->setEnabled(!_saving);
  _notes->setEnabled(!_saving);
  _save->setText(_saving ? QStringLiteral("保存中…") : QStringLiteral("保存"));
  _save->setEnabled(!_saving);
  _cancel->setEnabled(!_saving);
  _errorLabel->setText(_error);
  _errorLabel->setVisible(!_error.isEmpty());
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
    const bool open = _ongoing->isChecked();
    if (open && requiresEnd())
      return finished(CycleError::format(QStringLiteral("请选择这次经期的结束日期，后面已有其他经期记录")));
    CyclePeriod p{_period ? _period->id : cycleNewUuid(), _startEdit->date(),
                  open ? std::nullopt : std::optional(_endEdit->date()), notes};
    _manager.savePeriod(p, finished);
    return;
  }
  CycleDay day{_date, cycleFlowLevelToCode(_flow), cyclePainLevelToCode(_pain), _symptoms, notes};
  day.symptoms.sort();
  if (_flow > 0) day.details.flowLevel = _flow;
  if (_pain > 0) day.details.painLevel = _pain;
  _manager.saveDay(day, finished);
}

namespace {

void cycleShowEditor(Engine& engine, QWidget* context, CycleEditor* editor, std::function<void()> closed) {
  useCycleButtons(editor);
  CommonDialog::ShowOptions options;
  options.titleText = editor->title();
  options.width = 480;
  auto* dialog = CommonDialog::show(engine, context, editor, options, [closed](std::optional<QVariant>) {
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
