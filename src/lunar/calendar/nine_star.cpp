#include "lunar/calendar/nine_star.h"

#include <QStringList>

namespace {
const QStringList& numbers() {
  static const QStringList v = QStringLiteral("一 二 三 四 五 六 七 八 九").split(u' ');
  return v;
}
const QStringList& colors() {
  static const QStringList v = QStringLiteral("白 黑 碧 绿 黄 白 赤 白 紫").split(u' ');
  return v;
}
const QStringList& elements() {
  static const QStringList v = QStringLiteral("水 土 木 木 土 金 金 土 火").split(u' ');
  return v;
}
const QStringList& stars() {
  static const QStringList v = QStringLiteral("天枢 天璇 天玑 天权 玉衡 开阳 摇光 洞明 隐元").split(u' ');
  return v;
}
}  // namespace

QString NineStar::getNumber() const { return numbers()[_index]; }
QString NineStar::getColor() const { return colors()[_index]; }
QString NineStar::getWuXing() const { return elements()[_index]; }
QString NineStar::getBeiDou() const { return stars()[_index]; }
QString NineStar::toString() const { return getNumber() + getColor() + getWuXing() + getBeiDou(); }
