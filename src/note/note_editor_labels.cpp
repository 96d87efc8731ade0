#include "note/note_editor_labels.h"

#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"
#include "utils/digits.h"

namespace NoteEditorLabels {

namespace {
}  // namespace

QString wordCountText(int count, bool fullScreen, bool mobile) {
  if (mobile)
    return count >= warningThreshold ? QStringLiteral("%1/%2字").arg(count).arg(characterLimit)
                                     : QStringLiteral("%1字").arg(count);
  return fullScreen ? QStringLiteral("%1/%2 字").arg(count).arg(characterLimit) : QStringLiteral("%1 字").arg(count);
}

CountTone wordCountTone(int count) {
  if (count >= characterLimit) return CountTone::over;
  if (count >= warningThreshold) return CountTone::warning;
  return CountTone::normal;
}

QString saveTimeLabel(const std::optional<DateTime>& savedAt, const DateTime& now) {
  if (!savedAt) return QStringLiteral("未保存");
  const qint64 seconds = (now.microsecondsSinceEpoch() - savedAt->microsecondsSinceEpoch()) / 1'000'000;
  if (seconds < 10) return QStringLiteral("刚刚保存");
  if (seconds < 60) return QStringLiteral("%1秒前保存").arg(seconds);
  if (seconds / 60 < 60) return QStringLiteral("%1分钟前保存").arg(seconds / 60);
  if (seconds / 3600 < 24) return QStringLiteral("%1小时前保存").arg(seconds / 3600);
  const DateTime local = savedAt->toLocal();
  return QStringLiteral("%1月%2日 %3:%4").arg(local.month()).arg(local.day()).arg(Utils::twoDigits(local.hour()), Utils::twoDigits(local.minute()));
}

QString lastEditedLabel(const std::optional<DateTime>& savedAt) {
  if (!savedAt) return QStringLiteral("尚未保存");
  const DateTime local = savedAt->toLocal();
  return QStringLiteral("上次编辑：%1年%2月%3日 %4:%5")
      .arg(local.year())
      .arg(local.month())
      .arg(local.day())
      .arg(Utils::twoDigits(local.hour()), Utils::twoDigits(local.minute()));
}

QString dayWithLunar(int year, int month, int day) {
  static const char16_t* const weekdays[] = {u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日"};
  const Lunar lunar = Lunar::fromSolar(Solar::fromYmd(year, month, day));
  const int weekday = DateTime::local(year, month, day).weekday();
  return QStringLiteral("%1年%2月%3日 农历").arg(year).arg(month).arg(day) + lunar.getMonthInChinese() +
         QStringLiteral("月") + lunar.getDayInChinese() + QLatin1Char(' ') + QString::fromUtf16(weekdays[weekday - 1]);
}

QString currentTimeStamp(const DateTime& localNow) {
  return dayWithLunar(localNow.year(), localNow.month(), localNow.day()) +
         QStringLiteral(" %1:%2").arg(Utils::twoDigits(localNow.hour()), Utils::twoDigits(localNow.minute()));
}

}  // namespace NoteEditorLabels

const QStringList& NoteEditorLabels::fontSizes() {
  static const QStringList sizes = {QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"),
                                    QStringLiteral("18"), QStringLiteral("20"), QStringLiteral("24"), QStringLiteral("28"),
                                    QStringLiteral("32"), QStringLiteral("36")};
  return sizes;
}

QString NoteEditorLabels::alignmentIcon(const QString& align) {
  if (align == QLatin1String("center")) return QStringLiteral("format_align_center");
  if (align == QLatin1String("right")) return QStringLiteral("format_align_right");
  if (align == QLatin1String("justify")) return QStringLiteral("format_align_justify");
  return QStringLiteral("format_align_left");
}

QString NoteEditorLabels::fontSizeLabel(const Json* size) {
  const QString body = QStringLiteral("14");
  if (!size || size->is_null()) return body;
  if (size->is_number_integer()) return QString::number(size->get<qint64>());
  if (size->is_number()) return QString::number(qint64(size->get<double>()));
  if (!size->is_string()) return body;
  QString digits;
  for (const QChar c : QString::fromStdString(size->get<std::string>()))
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
  if (digits.isEmpty()) return body;
  bool ok = false;
  const qint64 value = digits.toLongLong(&ok);
  return ok ? QString::number(value) : body;
}

std::optional<QColor> NoteEditorLabels::attributeColor(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  QString text = QString::fromStdString(value->get<std::string>());
  if (text.startsWith(QLatin1Char('#'))) text.remove(0, 1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  bool ok = false;
  const quint32 number = text.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return text.size() == 6 ? QColor::fromRgb(0xFF000000u | number) : QColor::fromRgba(number);
}

QString NoteEditorLabels::colorAttributeText(const QColor& color) {
  return QStringLiteral("#") + QStringLiteral("%1").arg(color.rgba(), 8, 16, QLatin1Char('0')).toLower().mid(2);
}
