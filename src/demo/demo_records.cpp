// The demo tracking records: up to two years of generated series from one
// seeded generator, the monthly balances derived from them, a dense block of
// the last two weeks and the settings of the record categories.

#include "demo/demo_data_service.h"

#include "demo/demo_random.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "record/record_manager.h"

#include <QMap>

#include <cmath>

namespace {

constexpr quint64 kDemoRecordSeed = 20260318;

// The record list, the step's timeline and the one generator every series draws from.
struct DemoRecordBuilder {
  const DemoTimeline& t;
  QList<RecordItem>& out;
  DemoRandom random{kDemoRecordSeed};

  struct Series {
    const char* name;
    const char* type;
    const char* unit;
    const char* desc;
    int start, days, step, hour;
    int decimals = 1;
  };

  static QString formatValue(double value, int decimals) {
    if (decimals == 0) return QString::number(qint64(std::round(value)));
    return QString::number(value, 'f', decimals);
  }
  void addRecord(const QString& name, const QString& type, const QString& unit, const QString& value, const DateTime& dt,
                 const QString& desc) {
    RecordItem r;
    r.name = name, r.type = type, r.unit = unit, r.value = value, r.desc = desc;
    r.year = dt.year(), r.month = dt.month(), r.day = dt.day(), r.hour = dt.hour(), r.minute = dt.minute();
    out << r;
  }
  void add(const Series& s, const QString& value, int i, int hour, int minute) {
    // An hour of 24 rolls over to 00 of the next day.
    addRecord(QString::fromUtf8(s.name), QString::fromUtf8(s.type), QString::fromUtf8(s.unit), value,
              t.daysFromNow(s.start + i * s.step, hour, minute), QString::fromUtf8(s.desc));
  }
  static int slots(const Series& s) { return (s.days + s.step - 1) / s.step; }

  void generateSeries(const Series& s, double baseMin, double baseMax, double trendPerStep) {
    const double lo = baseMin, hi = baseMax, mid = (lo + hi) / 2, amp = (hi - lo) / 2;
    double prev = mid + (2 * random.nextDouble() - 1) * amp * 0.18;
    for (int i = 0; i < slots(s); ++i) {
      const double target = mid + i * trendPerStep;
      double v = prev + (target - prev) * 0.32 + (2 * random.nextDouble() - 1) * amp * 0.18;
      v = std::clamp(v, lo * 0.88, hi * 1.12);
      add(s, formatValue(v, s.decimals), i, s.hour + i % 3, (11 * i) % 60);
      prev = v;
    }
  }
  void generateMonotonicSeries(const Series& s, double startValue, double minIncrement, double maxIncrement,
                               double plateauChance) {
    double v = startValue;
    for (int i = 0; i < slots(s); ++i) {
      if (i > 0 && random.nextDouble() >= plateauChance) v += minIncrement + random.nextDouble() * (maxIncrement - minIncrement);
      add(s, formatValue(v, s.decimals), i, s.hour + i % 2, (9 * i) % 60);
    }
  }
  void generateCheckInSeries(const Series& s, double completionRate) {
    for (int i = 0; i < slots(s); ++i) {
      // Every slot takes its draw, whether or not it makes a record.
      if (random.nextDouble() <= completionRate) add(s, QString(), i, s.hour + i % 2, (13 * i) % 60);
    }
  }
  void generateRuleSeries(const Series& s, const std::function<double(int)>& valueBuilder) {
    for (int i = 0; i < slots(s); ++i) add(s, formatValue(valueBuilder(i), s.decimals), i, s.hour + i % 2, (7 * i) % 60);
  }
  void bloodPressure() {
    for (int i = 0; i < 122; ++i) {
      const double systolic = std::clamp(118 + (2 * random.nextDouble() - 1) * 7, 108.0, 135.0);
      const double diastolic = std::clamp(76 + (2 * random.nextDouble() - 1) * 5, 68.0, 88.0);
      addRecord(QStringLiteral("血压"), QStringLiteral("晨起测量"), QStringLiteral("mmHg"),
                formatValue(systolic, 0) + QLatin1Char('/') + formatValue(diastolic, 0), t.daysFromNow(3 * i - 365, 7, i % 60),
                QStringLiteral("家用血压计"));
    }
  }
  // One balance per month of the income and spending records made so far.
  void monthlyBalances() {
    QMap<QString, double> income, spending;
    const QString incomeName = QStringLiteral("收入记录"), spendingName = QStringLiteral("支出记录");
    for (const RecordItem& r : out) {
      if (r.name != incomeName && r.name != spendingName) continue;
      const QString key = QString::number(r.year) + QLatin1Char('-') + QStringLiteral("%1").arg(r.month, 2, 10, QLatin1Char('0'));
      bool ok = false;
      const double value = r.value.toDouble(&ok);
      (r.name == incomeName ? income : spending)[key] += ok ? value : 0;
    }
    QStringList keys = income.keys() + spending.keys();
    keys.removeDuplicates();
    keys.sort();
    for (const QString& key : keys) {
      const int year = key.left(4).toInt(), month = key.mid(5).toInt();
      addRecord(QStringLiteral("月度结余"), QStringLiteral("家庭结余"), QStringLiteral("元"),
                formatValue(income.value(key) - spending.value(key), 0),
                DateTime::local(year, month, DateTime::daysInMonth(year, month), 20, 10),
                QStringLiteral("由当月收入与支出自动汇总生成"));
    }
  }
};

}  // namespace

QList<RecordItem> DemoDataService::_buildRecords(const DemoTimeline& t) {
  QList<RecordItem> records;
  DemoRecordBuilder b{t, records};
  using S = DemoRecordBuilder::Series;
  b.generateSeries(S{"跑步", "有氧训练", "公里", "滨江绿道", -540, 540, 3, 20, 1}, 4.5, 10.5, 0.002);
  b.generateSeries(S{"体重", "晨间称重", "kg", "晨起空腹", -365, 365, 1, 6, 1}, 70, 75, -0.008);
  b.generateMonotonicSeries(S{"身高", "孩子身高", "cm", "幼儿园健康档案", -720, 720, 90, 9, 1}, 108.6, 0.5, 1.5, 0.08);
  b.generateSeries(S{"睡眠", "睡眠时长", "小时", "可穿戴设备同步", -180, 180, 1, 7, 1}, 6, 8.5, 0.003);
  b.bloodPressure();
  b.generateSeries(S{"冥想", "正念练习", "分钟", "睡前练习", -300, 300, 2, 22, 0}, 8, 25, 0.03);
  b.generateSeries(S{"游泳", "自由泳", "米", "市游泳馆", -360, 360, 4, 19, 0}, 800, 2000, 1.5);
  b.generateSeries(S{"通勤步数", "日步数", "步", "手机计步", -360, 360, 1, 22, 0}, 6000, 14000, 5);
  b.generateCheckInSeries(S{"早睡打卡", "23点前入睡", "", "23点前入睡即记一次", -180, 180, 1, 22}, 0.66);
  b.generateCheckInSeries(S{"早起打卡", "7点前起床", "", "工作日晨起打卡", -180, 180, 1, 7}, 0.58);
  b.generateCheckInSeries(S{"健身打卡", "完成训练", "", "跑步、力量或游泳任一完成", -210, 210, 2, 20}, 0.46);
  b.generateCheckInSeries(S{"阅读打卡", "完成阅读", "", "完成20分钟以上阅读", -200, 200, 1, 21}, 0.62);
  b.generateCheckInSeries(S{"冥想打卡", "完成冥想", "", "完成10分钟以上正念练习", -180, 180, 1, 22}, 0.54);
  b.generateSeries(S{"阅读", "专业书籍", "页", "晚间阅读", -365, 365, 2, 21, 0}, 20, 80, 0.05);
  b.generateSeries(S{"英语学习", "听力精听", "分钟", "通勤时间", -270, 270, 2, 8, 0}, 20, 50, 0.04);
  b.generateSeries(S{"儿童阅读", "睡前阅读", "分钟", "亲子共读", -270, 270, 1, 21, 0}, 15, 35, 0.02);
  b.generateSeries(S{"深度工作", "专注时长", "小时", "上午无会议时间段", -360, 360, 2, 18, 1}, 1.5, 5.5, 0.004);
  b.generateSeries(S{"项目复盘", "复盘条目", "条", "项目结束后一周内完成", -540, 540, 30, 15, 0}, 3, 10, 0.05);
  b.generateSeries(S{"咖啡", "工作日咖啡", "元", "写字楼一层", -365, 365, 2, 10, 0}, 15, 38, 0);
  b.generateSeries(S{"家庭买菜", "周采购", "元", "社区超市", -365, 365, 7, 10, 0}, 100, 220, 0.1);
  b.generateRuleSeries(S{"基金定投", "指数基金", "元", "每月固定定投，调薪后小幅加仓", -540, 540, 30, 10, 0},
                       [](int i) { return i < 6 ? 1500 : i < 12 ? 1800 : 2000; });
  const char* spend = "支出记录";
  b.generateSeries(S{spend, "餐饮", "元", "工作日外食与周末聚餐", -365, 365, 3, 12, 0}, 60, 220, 0);
  b.generateSeries(S{spend, "交通", "元", "地铁、打车与停车费", -365, 365, 4, 8, 0}, 20, 90, 0);
  b.generateSeries(S{spend, "日用品", "元", "超市补货与居家消耗品", -365, 365, 8, 11, 0}, 50, 260, 0);
  b.generateSeries(S{spend, "育儿", "元", "绘本、课程与春游物资", -365, 365, 9, 10, 0}, 150, 650, 0);
  b.generateRuleSeries(S{spend, "房贷", "元", "每月固定房贷扣款", -540, 540, 30, 9, 0}, [](int) { return 6820; });
  b.generateSeries(S{spend, "医疗", "元", "常规购药与门诊检查", -365, 365, 18, 14, 0}, 50, 420, 0);
  b.generateSeries(S{spend, "娱乐社交", "元", "聚餐、观影与朋友往来", -365, 365, 11, 19, 0}, 80, 400, 0);
  b.generateSeries(S{spend, "服装", "元", "季节换衣、网购服饰", -365, 365, 20, 20, 0}, 100, 600, 0);
  const char* earn = "收入记录";
  b.generateRuleSeries(S{earn, "工资", "元", "月度工资入账", -540, 540, 30, 10, 0},
                       [](int i) { return i < 8 ? 28600 : i < 14 ? 29600 : 30800; });
  b.generateSeries(S{earn, "奖金", "元", "季度绩效与项目奖金", -540, 540, 90, 10, 0}, 3500, 12000, 0);
  b.generateSeries(S{earn, "副业", "元", "培训、咨询与稿费", -365, 365, 14, 11, 0}, 600, 3500, 8);
  b.generateSeries(S{earn, "报销到账", "元", "差旅与招待费报销", -365, 365, 21, 14, 0}, 300, 1800, 0);
  b.generateSeries(S{earn, "理财收益", "元", "低风险理财与货基收益", -365, 365, 14, 9, 0}, 60, 250, 0.5);
  b.monthlyBalances();
  _addTwoWeekAiShowcaseRecords(records, t);
  return records;
}

void DemoDataService::_addTwoWeekAiShowcaseRecords(QList<RecordItem>& records, const DemoTimeline& t) {
  DemoRecordBuilder b{t, records};
  struct Row {
    const char* name;
    const char* type;
    const char* unit;
    QList<int> days;
    std::function<std::pair<int, int>(int i)> time;
    QStringList values;  // empty: check-ins
    const char* desc;
  };
  const auto alternate = [](int hour, int even, int odd) {
    return [=](int i) { return std::pair{hour, i % 2 == 0 ? even : odd}; };
  };
  const QList<Row> rows = {
      {"睡眠", "睡眠时长", "小时", {-13, -12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1, 0},
       [](int i) { return std::pair{7, 6 + 5 * (i % 4)}; },
       {"7.2", "6.9", "7.4", "7.1", "6.8", "7.5", "7.3", "7.0", "7.6", "7.2", "6.7", "7.4", "7.1", "7.5"}, "近两周演示样本"},
      {"深度工作", "专注时长", "小时", {-13, -12, -11, -10, -9, -6, -5, -4, -3, -2},
       [](int i) { return std::pair{18, 20 + 7 * (i % 3)}; },
       {"3.6", "4.0", "3.4", "4.2", "3.1", "3.8", "4.1", "3.7", "4.3", "3.9"}, "上午无会议时段 + 晚间整理"},
      {"咖啡", "工作日咖啡", "元", {-12, -10, -9, -6, -4, -3, -1}, alternate(10, 10, 22),
       {"18", "26", "22", "19", "24", "21", "28"}, "近两周办公日样本"},
      {"跑步", "有氧训练", "公里", {-12, -8, -6, -3, -1}, alternate(20, 36, 42), {"5.8", "6.2", "7.5", "5.5", "8.0"},
       "近两周夜跑与周末长距离"},
      {"早睡打卡", "23点前入睡", "", {-13, -12, -10, -8, -7, -5, -3, -2, -1},
       [](int i) { return std::pair{22, 18 + 5 * (i % 3)}; }, {}, "近两周习惯打卡样本"},
      {"阅读打卡", "完成阅读", "", {-12, -11, -9, -7, -6, -4, -2, -1}, alternate(21, 14, 22), {}, "近两周睡前阅读打卡"},
      {"健身打卡", "完成训练", "", {-13, -10, -8, -5, -3, -1}, alternate(20, 26, 35), {}, "近两周运动打卡样本"},
      {"儿童阅读", "睡前阅读", "分钟", {-13, -11, -8, -6, -4, -1}, [](int i) { return std::pair{21, 5 + 4 * (i % 3)}; },
       {"22", "24", "26", "25", "27", "29"}, "近两周晚间亲子阅读"},
  };
  for (const Row& row : rows) {
    for (int i = 0; i < row.days.size(); ++i) {
      const auto [hour, minute] = row.time(i);
      b.addRecord(QString::fromUtf8(row.name), QString::fromUtf8(row.type), QString::fromUtf8(row.unit),
                  row.values.isEmpty() ? QString() : row.values[i], t.daysFromNow(row.days[i], hour, minute),
                  QString::fromUtf8(row.desc));
    }
  }
}

QList<DemoDataService::CategorySetting> DemoDataService::_recordCategorySettings() {
  const auto s = [](const char* name, std::optional<qint64> iconCode, std::optional<qint64> color, const char* tag,
                    bool star = false, bool lock = false, bool checkIn = false) {
    return CategorySetting{QString::fromUtf8(name), iconCode, color,
                           tag ? std::optional(QString::fromUtf8(tag)) : std::nullopt, star, lock, checkIn};
  };
  // The icons as the code points every client stores (the record icon table
  // resolves them; one it does not know shows the default chart).
  return {
      s("跑步", 0xE1DC, 0xFF00897B, "健康", true),
      s("体重", 0xE3FC, 0xFF26A69A, "健康"),
      s("身高", 0xE308, 0xFF80CBC4, "健康"),
      s("家庭买菜", 0xE59C, 0xFFFB8C00, "家庭"),
      s("咖啡", 0xE38D, 0xFF6D4C41, "消费"),
      s("阅读", 0xE3DD, 0xFF5E35B1, "学习", true),
      s("英语学习", 0xE559, 0xFF3949AB, "学习"),
      s("游泳", 0xE4DC, 0xFF1E88E5, "健康"),
      s("睡眠", 0xE0DB, 0xFF5C6BC0, "健康", false, true),
      s("早睡打卡", std::nullopt, std::nullopt, nullptr, false, false, true),
      s("早起打卡", 0xE6D9, 0xFFFFA726, "健康", false, false, true),
      s("健身打卡", 0xE28D, 0xFFFF7043, "健康", false, false, true),
      s("阅读打卡", 0xE0F3, 0xFF7E57C2, "学习", false, false, true),
      s("冥想打卡", 0xE5D8, 0xFF8E24AA, "健康", false, false, true),
      s("深度工作", 0xE4EF, 0xFF3949AB, "工作", true),
      s("冥想", 0xE56F, 0xFF8E24AA, "健康"),
      s("通勤步数", 0xE1E1, 0xFF00897B, "健康"),
      s("基金定投", 0xE553, 0xFF2E7D32, "财务", false, true),
      s("收入记录", 0xE041, 0xFFFFC107, "财务", true),
      s("支出记录", 0xE59C, 0xFFE91E63, "财务", true),
      s("月度结余", 0xE040, 0xFF43A047, "财务"),
      s("儿童阅读", 0xE0BF, 0xFFF4511E, "亲子"),
      s("血压", 0xE25B, 0xFFE53935, "健康"),
      s("项目复盘", 0xE256, 0xFF546E7A, "工作"),
      s("早睡打卡", 0xE430, 0xFF5C6BC0, "健康"),
      s("服装", 0xE15D, 0xFFAB47BC, "消费"),
  };
}

QCoro::Task<QString> DemoDataService::_seedRecords() {
  auto& store = _engine.get<RecordManager>();
  const QList<RecordItem> records = _buildRecords(DemoTimeline(_now()));
  net::Await<QString> created([&store, records](std::function<void(QString)> done) {
    store.createAll(records, false, [done](const QList<RecordItem>&, const QString& error) { done(error); });
  });
  if (const QString error = co_await created; !error.isEmpty()) co_return error;
  for (const CategorySetting& setting : _recordCategorySettings()) {
    QList<std::function<void(RecordManager::Done)>> operations;
    const QString name = setting.name;
    if (setting.icon && setting.color) {
      const qint64 icon = *setting.icon, color = *setting.color;
      operations << [&store, name, icon, color](RecordManager::Done done) { store.setCategoryAppearance(name, icon, color, done); };
    }
    if (setting.tag) {
      const QString tag = *setting.tag;
      operations << [&store, name, tag](RecordManager::Done done) { store.setCategoryTag(name, tag, done); };
    }
    if (setting.star) operations << [&store, name](RecordManager::Done done) { store.toggleStar(name, done); };
    if (setting.lock) operations << [&store, name](RecordManager::Done done) { store.toggleLock(name, done); };
    if (setting.checkIn)
      operations << [&store, name](RecordManager::Done done) { store.setCategoryCheckInConfig(name, true, done); };
    for (const auto& operation : operations) {
      net::Await<QString> applied([operation](std::function<void(QString)> done) {
        operation([done](const QString& error) { done(error); });
      });
      if (const QString error = co_await applied; !error.isEmpty()) co_return error;
    }
  }
  co_return QString();
}
