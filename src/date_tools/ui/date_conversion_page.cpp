#include "date_tools/ui/date_conversion_page.h"

#include "date_tools/date_conversion.h"
#include "date_tools/ui/date_calc_controls.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "engine/engine.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

// The card of one calendar: icon and title with a copy action, the main text,
// the secondary text, a divider and the badges.
class DateConversionResultCard final : public OvWidget {
 public:
  DateConversionResultCard(Engine& engine, const OvIconSource& icon, QWidget* parent = nullptr)
      : OvWidget(engine, parent), _card(new DateCalcCard(engine)) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(_card);
    _title = new DateCalcText(engine, 14, 600, DateCalcTextRole::onSurface);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    _icon = new DateCalcIcon(engine, icon, 18, DateCalcTextRole::primary);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    row->addWidget(_title, 1);
    _copy = dateCalcAction(engine, QStringLiteral("content_copy"), {}, [this] {
      copyDateCalculation(this->engine(), this, _content.copyText);
    });
    row->addWidget(_copy);
    _card->body()->addLayout(row);
    _main = new DateCalcText(engine, 24, 700, DateCalcTextRole::primary);
    _secondary = new DateCalcText(engine, 13, 400, DateCalcTextRole::secondary);
    _card->body()->addWidget(_main);
    _card->body()->addWidget(_secondary);
    _card->body()->addWidget(new DateCalcDivider(engine));
    _badges = new QHBoxLayout;
    _badges->setSpacing(6);
    _card->body()->addLayout(_badges);
  }

  void setContent(const DateConversionCard& content) {
    _content = content;
    _title->setText(content.title);
    const QString copyLabel = QStringLiteral("复制") + content.title + QStringLiteral("日期");
    _copy->setToolTip(copyLabel);
    _copy->setAccessibleName(copyLabel);
    _main->setText(content.mainText);
    _secondary->setText(content.secondaryText);
    while (QLayoutItem* item = _badges->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const auto& [text, tone] : content.badges)
      _badges->addWidget(new DateCalcBadge(engine(), text, DateCalcBadgeTone(tone)));
    _badges->addStretch(1);
  }
  [[nodiscard]] const DateConversionCard& content() const { return _content; }
  [[nodiscard]] DateCalcIcon* icon() const { return _icon; }

 private:
  DateCalcCard* _card;
  DateCalcIcon* _icon;
  DateCalcText* _title;
  QWidget* _copy;
  DateCalcText* _main;
  DateCalcText* _secondary;
  QHBoxLayout* _badges;
  DateConversionCard _content;
};

DateConversionPage::DateConversionPage(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("date-conversion-page"));
  const DateTime now = DateTime::now(engine.clock());
  _date = DateTime::utc(now.year(), now.month(), now.day());
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* body = new DateCalcBody(engine);
  root->addWidget(body);

  auto* input = new DateCalcCard(engine);
  _mode = dateCalcSegments(engine, {{false, QStringLiteral("公历")}, {true, QStringLiteral("农历")}}, false,
                           [this](const QVariant& v) { setLunarInput(v.toBool()); });
  _mode->setFixedWidth(136);
  input->body()->addWidget(new DateCalcHeading(engine, QStringLiteral("换算日期"), {_mode}));
  _button = new DateCalcDateButton(engine, QStringLiteral("换算日期"), [this](const DateTime& d) { pick(d); });
  input->body()->addWidget(_button);
  _help = new DateCalcText(engine, 12, 400, DateCalcTextRole::secondary);
  input->body()->addWidget(_help);
  body->addSection(input);

  body->addSection(new DateCalcHeading(
      engine, QStringLiteral("换算结果"),
      {dateCalcAction(engine, QStringLiteral("calendar_today"), QStringLiteral("在日历中查看"),
                      [this] { openCalculatedDate(this->engine(), this, _date); })}));
  _solar = new DateConversionResultCard(engine, QStringLiteral("wb_sunny_outlined"));
  _lunar = new DateConversionResultCard(engine, QStringLiteral("nightlight_round"));
  _noLunar = new DateCalcCard(engine);
  _noLunar->body()->addWidget(new DateCalcText(engine, 14, 400, DateCalcTextRole::secondary,
                                               QStringLiteral("农历换算支持 1900年1月31日—2100年12月31日")));
  auto* lunarSide = new QWidget;
  auto* lunarColumn = new QVBoxLayout(lunarSide);
  lunarColumn->setContentsMargins(0, 0, 0, 0);
  lunarColumn->addWidget(_lunar);
  lunarColumn->addWidget(_noLunar);
  body->addSection(new DateCalcPair(engine, _solar, lunarSide, 520));
  show();
}

void DateConversionPage::setLunarInput(bool lunar) {
  _lunarInput = lunar;
  show();
}

void DateConversionPage::pick(const DateTime& date) {
  if (!CalcDate::lunar(date)) {
    engine().get<AdaptiveOperationFeedback>().show(this, QStringLiteral("公农历换算支持 1900年1月31日—2100年12月31日"));
    return;
  }
  _date = CalcDate::civil(date);
  show();
}

void DateConversionPage::show() {
  _mode->setValue(_lunarInput);
  _button->setDate(_date);
  _button->setLunarDisplay(_lunarInput);
  _button->setLunarInput(_lunarInput);
  _help->setText(_lunarInput ? QStringLiteral("点击日期选择农历，支持设置闰月") : QStringLiteral("点击日期选择公历，可切换为农历输入"));
  _solar->setContent(solarConversionCard(_date));
  const auto lunar = lunarConversionCard(_date);
  _lunar->setVisible(bool(lunar));
  _noLunar->setVisible(!lunar);
  if (lunar) _lunar->setContent(*lunar);
}
