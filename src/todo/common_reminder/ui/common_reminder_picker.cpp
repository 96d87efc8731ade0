#include "todo/common_reminder/ui/common_reminder_picker.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "common/ui/common_dialog.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_flow_layout.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_side_scroll_area.h"
#include "engine/engine.h"
#include "picker/ui/picker_presenter.h"
#include "utils/color_ops.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace commonreminderui {

const QList<CommonReminderCategory> kCategories = {CommonReminderCategory::finance, CommonReminderCategory::home,
                                                   CommonReminderCategory::health,
                                                   CommonReminderCategory::documentsAndVehicles,
                                                   CommonReminderCategory::routine};

QColor accentOf(CommonReminderCategory c, const ColorScheme& s) {
  switch (c) {
    case CommonReminderCategory::finance: return s.primary;
    case CommonReminderCategory::home: return QColor(0xFF009688);
    case CommonReminderCategory::health: return QColor(0xFFD81B60);
    case CommonReminderCategory::documentsAndVehicles: return QColor(0xFFF57C00);
    case CommonReminderCategory::routine: return QColor(0xFF673AB7);
  }
  return s.primary;
}

QString categoryIcon(CommonReminderCategory c) {
  switch (c) {
    case CommonReminderCategory::finance: return QStringLiteral("account_balance_wallet_outlined");
    case CommonReminderCategory::home: return QStringLiteral("home_repair_service_outlined");
    case CommonReminderCategory::health: return QStringLiteral("favorite_border");
    case CommonReminderCategory::documentsAndVehicles: return QStringLiteral("badge_outlined");
    case CommonReminderCategory::routine: return QStringLiteral("event_repeat_outlined");
  }
  return {};
}

// Each template's icon by its id.
QString _templateIcon(const QString& id) {
  static const QHash<QString, QString> icons = {
      {"credit_card_payment", "credit_card"},
      {"rent_payment", "home_outlined"},
      {"property_fee_payment", "apartment_outlined"},
      {"utility_payment", "bolt"},
      {"replace_toothbrush", "cleaning_services_outlined"},
      {"replace_water_filter", "filter_alt_outlined"},
      {"replace_consumable", "filter_alt_outlined"},
      {"air_conditioner_cleaning", "ac_unit"},
      {"health_check", "monitor_heart_outlined"},
      {"dental_check", "medical_services_outlined"},
      {"dental_cleaning", "medical_services_outlined"},
      {"medicine_restock", "medication_outlined"},
      {"vaccination", "vaccines_outlined"},
      {"id_card_renewal", "badge_outlined"},
      {"vehicle_inspection", "car_repair"},
      {"vehicle_insurance", "health_and_safety_outlined"},
      {"vehicle_renewal", "directions_car"},
      {"data_backup", "cloud_upload_outlined"},
      {"weekly_review", "checklist_rtl"}};
  return icons.value(id, QStringLiteral("notifications_active_outlined"));
}

QLabel* iconTile(const QString& icon, const QColor& accent, int size) {
  auto* tile = new QLabel;
  tile->setFixedSize(size, size);
  tile->setAlignment(Qt::AlignCenter);
  QColor bg = accent;
  bg.setAlphaF(0.11);
  tile->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;").arg(colorops::css(bg)).arg(size / 4));
  tile->setPixmap(ovIconPixmap(icon, size / 2, accent));
  return tile;
}

// A small icon on its own.
QLabel* iconMark(const OvIconSource& icon, int size, const QColor& color) {
  auto* mark = new QLabel;
  mark->setObjectName(QStringLiteral("common_reminder_icon"));
  mark->setFixedSize(size, size);
  mark->setPixmap(ovIconPixmap(icon, size, color));
  return mark;
}

class ClickCard final : public QWidget {
 public:
  explicit ClickCard(std::function<void()> onClick) : _onClick(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StyledBackground);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (rect().contains(e->position().toPoint()) && _onClick) _onClick();
  }

 private:
  std::function<void()> _onClick;
};

}  // namespace commonreminderui

using namespace commonreminderui;

QString commonReminderCategoryLabel(CommonReminderCategory c) {
  switch (c) {
    case CommonReminderCategory::finance: return QStringLiteral("财务缴费");
    case CommonReminderCategory::home: return QStringLiteral("居家维护");
    case CommonReminderCategory::health: return QStringLiteral("健康管理");
    case CommonReminderCategory::documentsAndVehicles: return QStringLiteral("证件车辆");
    case CommonReminderCategory::routine: return QStringLiteral("定期事务");
  }
  return {};
}

CommonReminderPickerContent::CommonReminderPickerContent(Engine& engine, std::optional<DateTime> initialDate, bool dialogMode,
                                                         std::function<void(std::optional<CommonReminderDraft>)> close,
                                                         QWidget* parent)
    : OvWidget(engine, parent), _initialDate(initialDate), _dialogMode(dialogMode), _close(std::move(close)) {
  const ColorScheme& s = scheme();
  setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(colorops::css(s.onSurface)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("常用提醒"));
  title->setFont(uiFont(dialogMode ? 20 : 17, 700));
  header->addWidget(title);
  if (dialogMode) {
    auto* badge = new QLabel(QString::number(CommonReminderTemplates::all().size()) + QStringLiteral(" 个循环模板"));
    badge->setObjectName(QStringLiteral("common_reminder_badge"));
    badge->setFont(uiFont(11));
    QColor bg = s.primary;
    bg.setAlphaF(0.12);
    badge->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:8px;padding:2px 8px;")
                             .arg(colorops::css(s.primary), colorops::css(bg)));
    header->addWidget(badge);
  }
  header->addStretch(1);
  auto* closeButton = new QToolButton;
  closeButton->setAutoRaise(true);
  closeButton->setToolTip(QStringLiteral("关闭"));
  closeButton->setIcon(QIcon(ovIconPixmap(OvIcon::close, 18, s.onSurfaceVariant)));
  connect(closeButton, &QToolButton::clicked, this, [this] {
    if (_close) _close(std::nullopt);
  });
  header->addWidget(closeButton);
  column->addLayout(header);
  auto* hint = new QLabel(QStringLiteral("选择一个循环场景，日期、重复周期和提醒会自动填入。"));
  hint->setFont(uiFont(12));
  hint->setWordWrap(true);
  hint->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurfaceVariant)));
  column->addWidget(hint);

  _chipRow = new QWidget;
  auto* chips = new QHBoxLayout(_chipRow);
  chips->setContentsMargins(0, 0, 0, 0);
  chips->setSpacing(6);
  auto addChip = [this, chips, &s](std::optional<CommonReminderCategory> c) {
    int count = 0;
    for (const auto& t : CommonReminderTemplates::all()) count += !c || t.category == *c;
    const QString label = (c ? commonReminderCategoryLabel(*c) : QStringLiteral("全部")) + u' ' + QString::number(count);
    auto* chip = new QPushButton(label);
    chip->setObjectName(c ? QStringLiteral("chip_%1").arg(int(*c)) : QStringLiteral("chip_all"));
    chip->setIcon(QIcon(ovIconPixmap(c ? OvIconSource(categoryIcon(*c)) : OvIconSource(OvIcon::grid), 14,
                                     c ? accentOf(*c, s) : s.primary)));
    chip->setFont(uiFont(12));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setProperty("category", c ? int(*c) : -1);
    connect(chip, &QPushButton::clicked, this, [this, c] { selectCategory(c); });
    chips->addWidget(chip);
  };
  addChip(std::nullopt);
  for (CommonReminderCategory c : kCategories) addChip(c);
  chips->addStretch(1);
  // A row wider than a narrow dialog: a plain wheel turn moves it sideways, and
  // the edge buttons page it.
  auto* chipScroll = new OvSideScrollArea;
  chipScroll->setObjectName(QStringLiteral("common_reminder_chip_row"));
  chipScroll->setFixedHeight(40);
  chipScroll->setWidget(_chipRow);
  chipScroll->setEdgeButtons(true);
  chipScroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
  column->addWidget(chipScroll);

  auto* list = new QScrollArea;
  styleOvScrollBars(engine, list);
  list->setFrameShape(QFrame::NoFrame);
  list->setWidgetResizable(true);
  list->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
  auto* sectionsHost = new QWidget;
  _sections = new QVBoxLayout(sectionsHost);
  _sections->setContentsMargins(0, 0, 0, 0);
  _sections->setSpacing(22);
  list->setWidget(sectionsHost);
  column->addWidget(list, 1);

  auto* footer = new QLabel(initialDate ? QStringLiteral("首次日期默认使用当前选中日期或今天；选择后仍可修改日期、重复周期和提醒方式。")
                                        : QStringLiteral("首次日期默认从下一个周期开始；选择后仍可修改首次日期、重复周期和提醒方式。"));
  footer->setObjectName(QStringLiteral("common_reminder_footer"));
  footer->setWordWrap(true);
  footer->setFont(uiFont(11));
  footer->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurfaceVariant)));
  // A tinted box: a tuning icon, then the note.
  auto* footerBox = new QWidget;
  footerBox->setObjectName(QStringLiteral("common_reminder_footer_box"));
  footerBox->setAttribute(Qt::WA_StyledBackground);
  QColor tint = s.primary;
  tint.setAlphaF(0.08);
  footerBox->setStyleSheet(QStringLiteral("#common_reminder_footer_box{background:%1;border-radius:10px;}").arg(colorops::css(tint)));
  auto* footerRow = new QHBoxLayout(footerBox);
  footerRow->setContentsMargins(10, 8, 10, 8);
  footerRow->setSpacing(8);
  footerRow->addWidget(iconMark(OvIconSource(QStringLiteral("tune")), 16, s.primary), 0, Qt::AlignTop);
  footerRow->addWidget(footer, 1);
  column->addWidget(footerBox);
  selectCategory(std::nullopt);
}

void CommonReminderPickerContent::selectCategory(std::optional<CommonReminderCategory> category) {
  _selected = category;
  const ColorScheme& s = scheme();
  for (auto* chip : _chipRow->findChildren<QPushButton*>()) {
    const int value = chip->property("category").toInt();
    const bool on = category ? value == int(*category) : value < 0;
    QColor bg = s.primary;
    bg.setAlphaF(on ? 0.16 : 0.0);
    chip->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:14px;padding:4px 10px;}")
                            .arg(colorops::css(on ? s.primary : s.onSurface), colorops::css(bg),
                                 colorops::css(on ? s.primary : s.outlineVariant)));
  }
  rebuildSections();
}

void CommonReminderPickerContent::rebuildSections() {
  while (QLayoutItem* item = _sections->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const ColorScheme& s = scheme();
  _sectionCount = 0;
  for (CommonReminderCategory c : kCategories) {
    if (_selected && *_selected != c) continue;
    ++_sectionCount;
    const QColor accent = accentOf(c, s);
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("common_reminder_section"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QList<CommonReminderTemplate> items;
    for (const auto& t : CommonReminderTemplates::all())
      if (t.category == c) items << t;
    auto* heading = new QHBoxLayout;
    heading->addWidget(iconTile(categoryIcon(c), accent, 28));
    auto* name = new QLabel(commonReminderCategoryLabel(c));
    name->setFont(uiFont(14, 700));
    heading->addWidget(name);
    auto* count = new QLabel(QString::number(items.size()) + QStringLiteral(" 个模板"));
    count->setFont(uiFont(12));
    count->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurfaceVariant)));
    heading->addWidget(count);
    heading->addStretch(1);
    column->addLayout(heading);
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    const QColor cardBg = s.isDark() ? s.surfaceContainerHigh : s.surfaceContainerLowest;
    for (int i = 0; i < items.size(); ++i) {
      const CommonReminderTemplate tmpl = items[i];
      auto* card = new ClickCard([this, tmpl] { _selectTemplate(tmpl); });
      card->setObjectName(QStringLiteral("common_reminder_card"));
      card->setStyleSheet(QStringLiteral("#common_reminder_card{background:%1;border-radius:12px;}").arg(colorops::css(cardBg)));
      auto* row = new QHBoxLayout(card);
      row->setContentsMargins(12, 10, 12, 10);
      row->setSpacing(10);
      row->addWidget(iconTile(_templateIcon(tmpl.id), accent, _dialogMode ? 42 : 44), 0, Qt::AlignTop);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      // The title on one line, in a card with a forward arrow after it.
      auto* titleRow = new QHBoxLayout;
      titleRow->setSpacing(4);
      auto* t = new OvElidedLabel(tmpl.title, 1);
      t->setObjectName(QStringLiteral("common_reminder_title"));
      t->setFont(uiFont(14, 700));
      titleRow->addWidget(t, 1);
      if (_dialogMode) titleRow->addWidget(iconMark(OvIconSource(QStringLiteral("arrow_forward")), 14, s.onSurfaceVariant));
      texts->addLayout(titleRow);
      auto* sub = new OvElidedLabel(tmpl.subtitle, 1);
      sub->setFont(uiFont(12));
      sub->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurfaceVariant)));
      texts->addWidget(sub);
      // The cycle beside a repeat icon and the reminders beside a bell, wrapping when narrow.
      auto* meta = new QWidget;
      meta->setObjectName(QStringLiteral("common_reminder_meta"));
      auto* flow = new OvFlowLayout(meta, 10, 2);
      flow->setContentsMargins(0, 2, 0, 0);
      for (const auto& [icon, text] : {std::pair{OvIconSource(OvIcon::repeat), tmpl.cycleLabel},
                                       std::pair{OvIconSource(QStringLiteral("notifications_outlined")), tmpl.reminderLabel}}) {
        auto* item = new QWidget;
        auto* line = new QHBoxLayout(item);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(3);
        line->addWidget(iconMark(icon, 12, accent));
        auto* label = new QLabel(text);
        label->setFont(uiFont(11));
        label->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(accent)));
        line->addWidget(label);
        flow->addWidget(item);
      }
      texts->addWidget(meta);
      row->addLayout(texts, 1);
      if (!_dialogMode) row->addWidget(iconMark(OvIconSource(QStringLiteral("chevron_right")), 18, s.onSurfaceVariant), 0, Qt::AlignVCenter);
      if (_dialogMode)
        grid->addWidget(card, i / 2, i % 2);
      else
        grid->addWidget(card, i, 0);
    }
    column->addLayout(grid);
    _sections->addWidget(section);
  }
  _sections->addStretch(1);
}

void CommonReminderPickerContent::_selectTemplate(const CommonReminderTemplate& tmpl) {
  const DateTime now = DateTime::now(engine().clock());
  if (_close) _close(CommonReminderTemplates::buildSuggestedDraft(_initialDate, tmpl, now));
}

OvModalDialog* CommonReminderPicker::show(Engine& engine, QWidget* context, std::optional<DateTime> initialDate,
                                          std::function<void(std::optional<CommonReminderDraft>)> done) {
  const bool dialogMode = !PickerPresenter::isPhoneLayout(context);
  auto dialogRef = std::make_shared<QPointer<OvModalDialog>>();
  auto chosen = std::make_shared<std::optional<CommonReminderDraft>>();
  auto* content = new CommonReminderPickerContent(engine, initialDate, dialogMode,
                                                  [dialogRef, chosen](std::optional<CommonReminderDraft> draft) {
                                                    *chosen = std::move(draft);
                                                    if (*dialogRef) (*dialogRef)->closeWith(QVariant(true));
                                                  });
  auto finished = [chosen, done](std::optional<QVariant>) {
    if (done) done(*chosen);
  };
  QWidget* window = context ? context->window() : nullptr;
  const QSize area = window ? window->size() : QSize(900, 700);
  OvModalDialog* dialog = nullptr;
  if (dialogMode) {
    content->setFixedSize(std::min(760, area.width() - 48), std::min(720, area.height() - 48));
    dialog = PickerPresenter::showCard(engine, context, content, content->width(), 16, finished, QMargins(0, 0, 0, 0));
  } else {
    const int height = std::min(760, int(area.height() * 0.88));
    content->setFixedHeight(height);
    dialog = PickerPresenter::showSheet(engine, context, content, height, 20, finished);
  }
  *dialogRef = dialog;
  return dialog;
}
