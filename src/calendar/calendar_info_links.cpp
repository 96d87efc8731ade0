#include "calendar/calendar_info_links.h"

#include "engine/engine.h"
#include "settings/settings_manager.h"

#include <QHash>
#include <QUrl>

namespace {

struct Article {
  QString title;
  QString number;
};

const QHash<QString, QString>& solarTermArticles() {
  static const QHash<QString, QString> articles = {
      {QStringLiteral("立春"), QStringLiteral("8896")},    {QStringLiteral("雨水"), QStringLiteral("266315")},
      {QStringLiteral("惊蛰"), QStringLiteral("9428")},    {QStringLiteral("春分"), QStringLiteral("16864")},
      {QStringLiteral("清明"), QStringLiteral("34808")},   {QStringLiteral("谷雨"), QStringLiteral("6959")},
      {QStringLiteral("立夏"), QStringLiteral("7587")},    {QStringLiteral("小满"), QStringLiteral("35961")},
      {QStringLiteral("芒种"), QStringLiteral("487968")},  {QStringLiteral("夏至"), QStringLiteral("12033")},
      {QStringLiteral("小暑"), QStringLiteral("488269")},  {QStringLiteral("大暑"), QStringLiteral("9849")},
      {QStringLiteral("立秋"), QStringLiteral("9465")},    {QStringLiteral("处暑"), QStringLiteral("488721")},
      {QStringLiteral("白露"), QStringLiteral("8039")},    {QStringLiteral("秋分"), QStringLiteral("9379")},
      {QStringLiteral("寒露"), QStringLiteral("489013")},  {QStringLiteral("霜降"), QStringLiteral("9380")},
      {QStringLiteral("立冬"), QStringLiteral("489331")},  {QStringLiteral("小雪"), QStringLiteral("1022094")},
      {QStringLiteral("大雪"), QStringLiteral("12827")},   {QStringLiteral("冬至"), QStringLiteral("9381")},
      {QStringLiteral("小寒"), QStringLiteral("8893")},    {QStringLiteral("大寒"), QStringLiteral("490438")},
  };
  return articles;
}

const QHash<QString, Article>& festivalArticles() {
  static const QHash<QString, Article> articles = {
      {QStringLiteral("北方小年"), {QStringLiteral("小年"), QStringLiteral("9280829")}},
      {QStringLiteral("南方小年"), {QStringLiteral("南方小年"), QStringLiteral("67214479")}},
      {QStringLiteral("小年"), {QStringLiteral("小年"), QStringLiteral("9280829")}},
      {QStringLiteral("妇女节"), {QStringLiteral("国际劳动妇女节"), QStringLiteral("5956998")}},
      {QStringLiteral("消费者权益日"), {QStringLiteral("国际消费者权益日"), QStringLiteral("127966")}},
      {QStringLiteral("劳动节"), {QStringLiteral("五一国际劳动节"), QStringLiteral("810559")}},
      {QStringLiteral("护士节"), {QStringLiteral("国际护士节"), QStringLiteral("487335")}},
      {QStringLiteral("儿童节"), {QStringLiteral("国际儿童节"), QStringLiteral("321613")}},
      {QStringLiteral("建党节"), {QStringLiteral("中国共产党成立纪念日"), QStringLiteral("9476564")}},
      {QStringLiteral("建军节"), {QStringLiteral("八一建军节"), QStringLiteral("512834")}},
      {QStringLiteral("抗日战争胜利纪念日"), {QStringLiteral("中国人民抗日战争胜利纪念日"), QStringLiteral("10027966")}},
      {QStringLiteral("元旦"), {QStringLiteral("元旦"), QStringLiteral("137017")}},
      {QStringLiteral("中国人民警察节"), {QStringLiteral("中国人民警察节"), QStringLiteral("52233153")}},
      {QStringLiteral("情人节"), {QStringLiteral("情人节"), QStringLiteral("30001")}},
      {QStringLiteral("学雷锋纪念日"), {QStringLiteral("学雷锋纪念日"), QStringLiteral("2990513")}},
      {QStringLiteral("五四青年节"), {QStringLiteral("五四青年节"), QStringLiteral("520444")}},
      {QStringLiteral("中国医师节"), {QStringLiteral("中国医师节"), QStringLiteral("9193097")}},
      {QStringLiteral("教师节"), {QStringLiteral("教师节"), QStringLiteral("488934")}},
      {QStringLiteral("腊八节"), {QStringLiteral("腊八节"), QStringLiteral("430373")}},
      {QStringLiteral("春节"), {QStringLiteral("春节"), QStringLiteral("136876")}},
      {QStringLiteral("元宵节"), {QStringLiteral("元宵节"), QStringLiteral("118213")}},
      {QStringLiteral("中元节"), {QStringLiteral("中元节"), QStringLiteral("22411")}},
      {QStringLiteral("中秋节"), {QStringLiteral("中秋节"), QStringLiteral("128234")}},
      {QStringLiteral("重阳节"), {QStringLiteral("重阳节"), QStringLiteral("128301")}},
      {QStringLiteral("辛亥革命纪念日"), {QStringLiteral("辛亥革命纪念日"), QStringLiteral("1070239")}},
      {QStringLiteral("中国人民抗日战争胜利纪念日"), {QStringLiteral("中国人民抗日战争胜利纪念日"), QStringLiteral("10027966")}},
      {QStringLiteral("母亲节"), {QStringLiteral("母亲节"), QStringLiteral("127378")}},
      {QStringLiteral("父亲节"), {QStringLiteral("父亲节"), QStringLiteral("226196")}},
  };
  return articles;
}

QString segment(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

}  // namespace

QString CalendarInfoLinks::_entryUrl(const QString& title, const std::optional<QString>& number) const {
  QString url = QStringLiteral("https://") + _engine.get<SettingsManager>().webLookupHosts().encyclopediaHost +
                QStringLiteral("/item/") + segment(title);
  if (number) url += u'/' + segment(*number);
  return url;
}

QString CalendarInfoLinks::solarTermUrl(const QString& name) const {
  const QString trimmed = name.trimmed();
  const auto& articles = solarTermArticles();
  auto it = articles.constFind(trimmed);
  return _entryUrl(trimmed, it == articles.constEnd() ? std::nullopt : std::optional<QString>(*it));
}

QString CalendarInfoLinks::holidayUrl(const QString& name) const {
  const QString trimmed = name.trimmed();
  const auto& articles = festivalArticles();
  auto it = articles.constFind(trimmed);
  if (it == articles.constEnd()) return _entryUrl(trimmed);
  return _entryUrl(it->title, it->number);
}

QString CalendarInfoLinks::searchUrl(const QString& name) const {
  // Form encoding: a space becomes "+".
  QString query = QString::fromLatin1(QUrl::toPercentEncoding(name.trimmed() + QStringLiteral(" 百度百科"), "*"));
  query.replace(QStringLiteral("%20"), QStringLiteral("+"));
  return QStringLiteral("https://") + _engine.get<SettingsManager>().webLookupHosts().searchHost + QStringLiteral("/s?wd=") +
         query;
}
