#include "todo/common_reminder/common_reminder_templates.h"

namespace {

using ReminderCat = CommonReminderCategory;
using ReminderCycle = CommonReminderCycleType;

DateTime reminderDateOnly(const DateTime& v) {
  const DateTime local = v.isUtc() ? v.toLocal() : v;
  return DateTime::local(local.year(), local.month(), local.day());
}

}  // namespace

const QList<CommonReminderTemplate>& CommonReminderTemplates::all() {
  // Immutable table.
  static const QList<CommonReminderTemplate> table = {
      {"credit_card_payment", "信用卡还款", "信用卡还款", "设置每月还款日，避免错过账单", "每月", "提前3天、1天提醒", ReminderCat::finance, ReminderCycle::monthly, 1, {3, 1}, false},
      {"rent_payment", "交房租", "交房租", "按每月固定日期提醒支付房租", "每月", "提前1天提醒", ReminderCat::finance, ReminderCycle::monthly, 1, {1}, false},
      {"property_fee_payment", "交物业费", "交物业费", "按约定日期提醒支付物业费", "每月", "提前1天提醒", ReminderCat::finance, ReminderCycle::monthly, 1, {1}, false},
      {"utility_payment", "水电燃气缴费", "缴纳水电燃气费", "每月集中检查并缴纳生活账单", "每月", "提前1天提醒", ReminderCat::finance, ReminderCycle::monthly, 1, {1}, false},
      {"replace_toothbrush", "更换牙刷", "更换牙刷", "按建议周期更换牙刷或刷头", "每3个月", "当天提醒", ReminderCat::home, ReminderCycle::intervalMonths, 3, {}, true},
      {"replace_water_filter", "更换净水器滤芯", "更换净水器滤芯", "按使用周期更换净水器滤芯", "每3个月", "当天提醒", ReminderCat::home, ReminderCycle::intervalMonths, 3, {}, true},
      {"replace_consumable", "更换家用耗材", "更换家用耗材", "适用于空调滤网等其他家用耗材", "每3个月", "提前1天提醒", ReminderCat::home, ReminderCycle::intervalMonths, 3, {1}, false},
      {"air_conditioner_cleaning", "空调深度清洁", "清洁空调滤网和风道", "换季前定期清洁，保持空气清新", "每6个月", "提前7天提醒", ReminderCat::home, ReminderCycle::intervalMonths, 6, {7, 1}, false},
      {"health_check", "年度体检", "安排年度体检", "每年预留时间完成健康检查", "每年", "提前7天、1天提醒", ReminderCat::health, ReminderCycle::yearly, 1, {7, 1}, false},
      {"dental_check", "口腔检查", "预约口腔检查", "按半年周期检查牙齿健康", "每6个月", "提前3天提醒", ReminderCat::health, ReminderCycle::intervalMonths, 6, {3}, false},
      {"dental_cleaning", "洁牙", "洁牙", "按建议周期预约洁牙", "每6个月", "提前7天、1天提醒", ReminderCat::health, ReminderCycle::intervalMonths, 6, {7, 1}, false},
      {"medicine_restock", "补充常备药", "检查并补充常备药", "定期检查药量和有效期", "每月", "提前3天提醒", ReminderCat::health, ReminderCycle::monthly, 1, {3}, false},
      {"vaccination", "接种疫苗", "接种疫苗", "按计划日期提醒完成疫苗接种", "每年", "提前7天、1天提醒", ReminderCat::health, ReminderCycle::yearly, 1, {7, 1}, false},
      {"id_card_renewal", "办理身份证换证", "办理身份证换证", "身份证到期前安排换证办理", "单次", "提前90/30/7天提醒", ReminderCat::documentsAndVehicles, ReminderCycle::single, 1, {90, 30, 7}, false},
      {"vehicle_inspection", "车辆年检", "车辆年检", "按车辆检验日期安排年检", "每年", "提前30/7/1天提醒", ReminderCat::documentsAndVehicles, ReminderCycle::yearly, 1, {30, 7, 1}, false},
      {"vehicle_insurance", "车辆续保", "车辆续保", "在保险到期前完成车辆续保", "每年", "提前30/7/1天提醒", ReminderCat::documentsAndVehicles, ReminderCycle::yearly, 1, {30, 7, 1}, false},
      {"data_backup", "重要数据备份", "备份重要数据", "定期备份照片、文档和工作资料", "每月", "当天提醒", ReminderCat::routine, ReminderCycle::monthly, 1, {}, true},
      {"weekly_review", "周复盘", "完成周复盘", "回顾本周进展并安排下周重点", "每周", "当天提醒", ReminderCat::routine, ReminderCycle::weekly, 1, {}, true},
  };
  return table;
}

DateTime addCalendarMonths(const DateTime& date, int months) {
  const DateTime d = reminderDateOnly(date);
  const int index = d.year() * 12 + (d.month() - 1) + months;
  const int year = index / 12, month = index % 12 + 1;
  return DateTime::local(year, month, std::min(d.day(), DateTime::daysInMonth(year, month)));
}

DateTime CommonReminderTemplate::suggestedDate(const DateTime& from) const {
  switch (cycleType) {
    case ReminderCycle::single: return reminderDateOnly(from);
    // A week of calendar days: the same weekday also across a clock change.
    case ReminderCycle::weekly: return reminderDateOnly(from).addDays(7);
    case ReminderCycle::monthly: return addCalendarMonths(from, 1);
    case ReminderCycle::intervalMonths: return addCalendarMonths(from, monthInterval);
    case ReminderCycle::yearly: return addCalendarMonths(from, 12);
  }
  return reminderDateOnly(from);
}

QList<CommonReminderTemplate> CommonReminderTemplates::featured() {
  QList<CommonReminderTemplate> out;
  for (const char* id : {"credit_card_payment", "rent_payment", "property_fee_payment", "replace_toothbrush", "weekly_review"})
    if (auto t = byId(QString::fromLatin1(id))) out << *t;
  return out;
}

std::optional<CommonReminderTemplate> CommonReminderTemplates::byId(const QString& idIn) {
  QString id = idIn;
  if (id == QLatin1String("clean_air_conditioner")) id = QStringLiteral("air_conditioner_cleaning");
  else if (id == QLatin1String("annual_physical_exam")) id = QStringLiteral("health_check");
  else if (id == QLatin1String("vehicle_renewal")) id = QStringLiteral("vehicle_insurance");
  for (const CommonReminderTemplate& t : all())
    if (t.id == id) return t;
  return std::nullopt;
}

CommonReminderDraft CommonReminderTemplates::buildSuggestedDraft(const std::optional<DateTime>& date,
                                                                 const CommonReminderTemplate& tmpl, const DateTime& now) {
  const DateTime first = date ? reminderDateOnly(*date) : tmpl.suggestedDate(now);
  return buildDraft(first, tmpl, tmpl.draftTitle);
}

EventReminder CommonReminderTemplates::_allDayReminder(int daysBefore) {
  // The item is all-day: its reminders are read on the wall clock from local
  // midnight, so "n days minus 9 hours" stays 09:00 across a clock change.
  const ReminderTrigger trigger =
      daysBefore > 0
          ? ReminderTrigger::relative(std::chrono::hours(24LL * daysBefore - 9), ReminderTriggerType::beforeStart)
          : ReminderTrigger::relative(std::chrono::hours(9), ReminderTriggerType::afterStart);
  return EventReminder(trigger, ReminderAction::notification);
}

CommonReminderDraft CommonReminderTemplates::buildDraft(const DateTime& date, const CommonReminderTemplate& tmpl,
                                                        const QString& title) {
  CommonReminderDraft draft;
  draft.firstDate = reminderDateOnly(date);
  const int day = draft.firstDate.day();
  switch (tmpl.cycleType) {
    case ReminderCycle::single: break;
    case ReminderCycle::weekly:
      draft.recurrence = EventRecurrence(FrequencyType::weekly,
                                         {.byWeekdays = QList<Weekday>{Weekday(draft.firstDate.weekday() - 1)}});
      break;
    case ReminderCycle::monthly:
      draft.recurrence = EventRecurrence(FrequencyType::monthly, {.interval = 1, .monthlyType = MonthlyType(MonthlyDay(day))});
      break;
    case ReminderCycle::intervalMonths:
      draft.recurrence = EventRecurrence(FrequencyType::monthly, {.interval = std::max(1, tmpl.monthInterval),
                                                                  .monthlyType = MonthlyType(MonthlyDay(day))});
      break;
    case ReminderCycle::yearly:
      draft.recurrence = EventRecurrence(FrequencyType::yearly,
                                         {.monthlyType = MonthlyType(MonthlyDay(day)),
                                          .byMonths = QList<Month>{Month(draft.firstDate.month() - 1)}});
      break;
  }
  for (int n : tmpl.reminderDaysBefore) draft.reminders << _allDayReminder(n);
  if (tmpl.remindOnDay) draft.reminders << _allDayReminder(0);
  const QString trimmed = title.trimmed();
  draft.title = trimmed.isEmpty() ? tmpl.draftTitle : trimmed;
  return draft;
}
