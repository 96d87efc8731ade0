#include "record/record_csv_export_choice.h"

const QStringList& recordCsvExportPresetLabels() {
  static const QStringList labels{QStringLiteral("全部时间"), QStringLiteral("最近 7 天"), QStringLiteral("最近 30 天"),
                                  QStringLiteral("自定义")};
  return labels;
}

RecordCsvExportOptions recordCsvExportOptionsFor(int preset, const QString& name, const DateTime& customStart,
                                                 const DateTime& customEnd, const DateTime& today) {
  RecordCsvExportOptions options;
  options.categories = {name};
  const DateTime day = DateTime::local(today.year(), today.month(), today.day());
  switch (preset) {
    case 1:
      options.start = DateTime::local(day.year(), day.month(), day.day() - 6);
      options.end = day;
      break;
    case 2:
      options.start = DateTime::local(day.year(), day.month(), day.day() - 29);
      options.end = day;
      break;
    case 3:
      options.start = DateTime::local(customStart.year(), customStart.month(), customStart.day());
      options.end = DateTime::local(customEnd.year(), customEnd.month(), customEnd.day());
      break;
    default:
      break;
  }
  return options;
}

QString recordCsvExportPreview(const RecordCsvExportOptions& options, const QList<RecordItem>& records) {
  if (!options.isValid()) return QStringLiteral("开始日期不能晚于结束日期");
  const qsizetype n = options.filter(records).size();
  if (n > 0) return QStringLiteral("将导出 ") + QString::number(n) + QStringLiteral(" 条记录");
  return QStringLiteral("该类别在所选日期内没有记录");
}
