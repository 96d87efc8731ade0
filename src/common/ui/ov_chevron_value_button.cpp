#include "common/ui/ov_chevron_value_button.h"

#include "app/theme/theme_provider.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_elided_label.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace {
constexpr int kChevron = 12;
constexpr int kGap = 4;
constexpr int kPadding = 6;  // above and below the text
}  // namespace

OvChevronValueButton::OvChevronValueButton(Engine& engine, QWidget* parent)
    : QPushButton(parent), _engine(engine), _value(new OvElidedLabel(QString(), 1)), _chevron(new QLabel) {
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, kPadding, 0, kPadding);
  line->setSpacing(kGap);
  _value->setObjectName(QStringLiteral("chevron_value_text"));
  _value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  _value->setAttribute(Qt::WA_TransparentForMouseEvents);
  line->addWidget(_value, 1);
  _chevron->setObjectName(QStringLiteral("chevron_value_mark"));
  _chevron->setFixedSize(kChevron, kChevron + 2);
  _chevron->setAlignment(Qt::AlignCenter);
  _chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  line->addWidget(_chevron, 0, Qt::AlignVCenter);
  applyTheme();
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, &OvChevronValueButton::applyTheme);
}

void OvChevronValueButton::setValueText(const QString& text) {
  _value->setFullText(text);
  updateGeometry();
}

QString OvChevronValueButton::valueText() const { return _value->fullText(); }

QString OvChevronValueButton::shownText() const { return _value->text(); }

QSize OvChevronValueButton::sizeHint() const {
  // A push button measures its own text and icon, never the layout laid in it.
  const int text = _value->fontMetrics().horizontalAdvance(_value->fullText());
  const int width = std::min(maximumWidth(), text + (text > 0 ? kGap : 0) + kChevron + 2);
  return {width, _value->fontMetrics().height() + 2 * kPadding};
}

QSize OvChevronValueButton::minimumSizeHint() const { return {kChevron, sizeHint().height()}; }

void OvChevronValueButton::applyTheme() {
  const ThemeProvider& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  _value->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurface)));
  _chevron->setPixmap(materialQIcon(QStringLiteral("chevron_right"), kChevron, s.onSurfaceVariant).pixmap(kChevron, kChevron));
}
