#include "overview/overview_item.h"

#include "utils/json.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct KindInfo {
  const char* name;
  const char* title;
  const char* subtitle;
  OverviewSize defaultSize;
  QList<OverviewSize> sizes;
};

using S = OverviewSize;

const KindInfo& kindInfo(OverviewKind kind) {
  // In enumeration order.
  static const KindInfo table[overviewKindCount] = {
      {"calendar", "日历", "公历农历 · 节日节气", S::large, {S::small, S::medium, S::large}},
      {"weather", "天气", "当前天气 · 未来预报", S::medium, {S::small, S::medium, S::large}},
      {"agenda", "近期安排", "今天与未来七天的日程、待办", S::large, {S::small, S::medium, S::large}},
      {"todo", "待办聚焦", "重要待办 · 一键完成", S::medium, {S::small, S::medium, S::large}},
      {"progress", "时间进度", "看见时间 · 从容生活", S::medium, {S::small, S::medium}},
      {"motto", "每日格言", "给今天一点灵感", S::small, {S::small, S::medium}},
      {"dates", "重要日", "节日节气 · 生日 · 纪念日 · 倒数日", S::medium, {S::small, S::medium, S::large}},
      {"notes", "便签笔记", "最近便签 · 随手记录", S::medium, {S::small, S::medium, S::large}},
      {"course", "课程表", "当天课程 · 下一节安排", S::medium, {S::small, S::medium, S::large}},
      {"records", "追踪记录", "记录生活中的小变化", S::medium, {S::small, S::medium, S::large}},
      {"tools", "快捷入口", "常用功能 · 效率工具", S::large, {S::small, S::medium, S::large}},
      {"almanac", "老黄历", "农历宜忌 · 传统信息 · 竖向展开", S::large, {S::large, S::extraLarge}},
      {"arrange", "排班", "今日班次 · 排班月历", S::medium, {S::small, S::medium, S::large}},
      {"festivals", "节日节气", "近期节日 · 下一节气", S::medium, {S::small, S::medium, S::large}},
      {"flipClock", "翻页时钟", "数字翻页 · 卡片翻页", S::medium, {S::medium}},
      {"analogClock", "模拟时钟", "简约 · 经典 · 中式 · 罗盘", S::small, {S::small, S::large}},
      {"worldClock", "世界时钟", "城市时间 · 自动夏令时", S::medium, {S::small, S::medium, S::large}},
  };
  return table[int(kind)];
}

struct SizeInfo {
  const char* name;
  const char* label;
  int columns;
  int rows;
};

const SizeInfo& sizeInfo(OverviewSize size) {
  static const SizeInfo table[4] = {
      {"small", "小号", 1, 1}, {"medium", "中号", 2, 1}, {"large", "大号", 2, 2}, {"extraLarge", "超大号", 2, 4}};
  return table[int(size)];
}

}  // namespace

namespace OverviewKinds {

QList<OverviewKind> all() {
  QList<OverviewKind> kinds;
  for (int i = 0; i < overviewKindCount; ++i) kinds.append(OverviewKind(i));
  return kinds;
}
QString name(OverviewKind kind) { return QString::fromLatin1(kindInfo(kind).name); }
std::optional<OverviewKind> fromName(const QString& name) {
  for (int i = 0; i < overviewKindCount; ++i)
    if (name == QLatin1String(kindInfo(OverviewKind(i)).name)) return OverviewKind(i);
  return std::nullopt;
}
QString title(OverviewKind kind) { return QString::fromUtf8(kindInfo(kind).title); }
QString subtitle(OverviewKind kind) { return QString::fromUtf8(kindInfo(kind).subtitle); }
OverviewSize defaultSize(OverviewKind kind) { return kindInfo(kind).defaultSize; }
QList<OverviewSize> sizes(OverviewKind kind) { return kindInfo(kind).sizes; }
bool isClock(OverviewKind kind) {
  return kind == OverviewKind::flipClock || kind == OverviewKind::analogClock || kind == OverviewKind::worldClock;
}
bool needsCategoryLabel(OverviewKind kind) {
  switch (kind) {
    case OverviewKind::agenda:
    case OverviewKind::todo:
    case OverviewKind::dates:
    case OverviewKind::notes:
    case OverviewKind::course:
    case OverviewKind::records:
    case OverviewKind::festivals: return true;
    default: return false;
  }
}

}  // namespace OverviewKinds

namespace OverviewSizes {

QString name(OverviewSize size) { return QString::fromLatin1(sizeInfo(size).name); }
std::optional<OverviewSize> fromName(const QString& name) {
  for (int i = 0; i < 4; ++i)
    if (name == QLatin1String(sizeInfo(OverviewSize(i)).name)) return OverviewSize(i);
  return std::nullopt;
}
QString label(OverviewSize size) { return QString::fromUtf8(sizeInfo(size).label); }
int columnSpan(OverviewSize size) { return sizeInfo(size).columns; }
int rowSpan(OverviewSize size) { return sizeInfo(size).rows; }

}  // namespace OverviewSizes

QString OverviewItem::id() const {
  return OverviewKinds::name(kind) + QLatin1Char('.') + OverviewSizes::name(size);
}

QString OverviewItem::encode(const QList<OverviewItem>& items) {
  Json list = Json::array();
  for (const OverviewItem& item : items) {
    Json o = Json::object();
    o["kind"] = OverviewKinds::name(item.kind);
    o["size"] = OverviewSizes::name(item.size);
    list.push_back(std::move(o));
  }
  Json root = Json::object();
  root["version"] = 2;
  root["items"] = std::move(list);
  return json::dump(root);
}

QList<OverviewItem> OverviewItem::defaults() {
  return {{OverviewKind::calendar, S::large}, {OverviewKind::agenda, S::large}, {OverviewKind::todo, S::medium},
          {OverviewKind::weather, S::medium}, {OverviewKind::dates, S::medium},  {OverviewKind::notes, S::medium}};
}

QList<OverviewItem> OverviewItem::decode(const std::optional<QString>& text) {
  if (!text || text->size() > maxStoredLength) return defaults();
  const std::optional<Json> root = json::parse(*text);
  if (!root || !root->is_object()) return defaults();
  const auto version = root->find("version");
  // The number 1 or 2, however it is written (2 and 2.0 are one number).
  if (version == root->end() || !version->is_number()) return defaults();
  const double v = version->get<double>();
  if (v != 1 && v != 2) return defaults();
  const auto items = root->find("items");
  if (items == root->end() || !items->is_array()) return defaults();
  QList<OverviewItem> out;
  QSet<QString> taken;
  for (const Json& element : *items) {
    if (!element.is_object()) continue;
    const auto k = element.find("kind");
    const auto s = element.find("size");
    if (k == element.end() || s == element.end() || !k->is_string() || !s->is_string()) continue;
    const auto kind = OverviewKinds::fromName(json::toQ(k->get<std::string>()));
    const auto size = OverviewSizes::fromName(json::toQ(s->get<std::string>()));
    if (!kind || !size) continue;
    OverviewItem item{*kind, *size};
    const QList<OverviewSize> allowed = OverviewKinds::sizes(*kind);
    if (!allowed.contains(item.size))
      item.size = allowed.contains(S::medium) ? S::medium : OverviewKinds::defaultSize(*kind);
    if (taken.contains(item.id())) continue;
    taken.insert(item.id());
    out.append(item);
  }
  return out;
}

OverviewGrid::OverviewGrid(const QList<OverviewItem>& items, double availableWidth) {
  const double x = std::max(availableWidth, 1.0);
  if (x >= 832)
    unit = 196;
  else if (x >= 704)
    unit = 164;
  else if (x >= 408)
    unit = 196;
  else
    unit = std::max((x - 16) / 2, 1.0);
  const double p = pitch();
  columns = std::max(int(std::floor((x + 16) / p)), 2);
  if (columns > 2 && columns % 2 == 1) --columns;
  width = columns * p - gap;

  // Occupied cells, one row of flags per grid row.
  std::vector<std::vector<char>> occupied;
  auto isFree = [&](int row, int col, int c, int r) {
    for (int y = row; y < row + r; ++y) {
      if (y >= int(occupied.size())) return true;  // rows below are empty
      for (int xx = col; xx < col + c; ++xx)
        if (occupied[y][xx]) return false;
    }
    return true;
  };
  int usedRows = 0;
  for (const OverviewItem& item : items) {
    const int c = std::min(OverviewSizes::columnSpan(item.size), columns);
    const int r = OverviewSizes::rowSpan(item.size);
    int row = 0;
    int col = 0;
    for (row = 0;; ++row) {
      bool found = false;
      for (col = 0; col <= columns - c; ++col)
        if (isFree(row, col, c, r)) {
          found = true;
          break;
        }
      if (found) break;
    }
    if (int(occupied.size()) < row + r) occupied.resize(row + r, std::vector<char>(columns, 0));
    for (int y = row; y < row + r; ++y)
      for (int xx = col; xx < col + c; ++xx) occupied[y][xx] = 1;
    const double left = col * p;
    const double top = row * p;
    rects.insert(item.id(), QRectF(QPointF(left, top), QPointF(left + c * p - gap, top + r * p - gap)));
    usedRows = std::max(usedRows, row + r);
  }
  height = std::max(usedRows * p - gap, 0.0);
}
