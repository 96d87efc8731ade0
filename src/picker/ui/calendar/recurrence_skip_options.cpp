#include "picker/ui/calendar/recurrence_skip_options.h"

#include "common/ui/ov_bool_control.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QLabel>

RecurrenceSkipOptions::RecurrenceSkipOptions(Engine& engine, std::function<void(bool)> onToggle, Style style,
                                             bool phone, QWidget* parent)
    : OvWidget(engine, parent), _onToggle(std::move(onToggle)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(style.padding.value_or(phone ? QMargins(16, 7, 16, 7) : QMargins(8, 5, 8, 5)));
  _title = new QLabel;
  _title->setFont(uiFont(style.titleSize.value_or(phone ? 15 : 13), style.titleWeight.value_or(QFont::Normal)));
  _switch = new OvBoolControl(engine, false, {});
  row->addWidget(_title, 1);
  row->addWidget(_switch);
}

QString RecurrenceSkipOptions::title() const { return _title->text(); }

void RecurrenceSkipOptions::setState(const RecurrenceSkipSwitch& state, bool allowDateSkip) {
  setVisible(state.visible);
  _title->setText(state.title);
  QColor colour = scheme().onSurface;
  if (!allowDateSkip) colour.setAlphaF(0.38);
  QPalette pal = _title->palette();
  pal.setColor(QPalette::WindowText, colour);
  _title->setPalette(pal);
  _switch->setValue(state.on);
  if (allowDateSkip)
    _switch->setOnChanged([this](bool on) {
      Utils::playVibration();
      if (_onToggle) _onToggle(on);
    });
  else
    _switch->setOnChanged({});
}
