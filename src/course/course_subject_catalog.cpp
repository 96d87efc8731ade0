#include "course/course_subject_catalog.h"

#include "engine/engine.h"
#include "engine/preferences_store.h"

namespace {

// primary: 28
const char16_t* const k_primary[] = {u"语文", u"数学", u"英语", u"道德与法治", u"科学", u"信息科技", u"体育", u"音乐", u"美术", u"劳动", u"综合实践", u"心理健康", u"班会", u"阅读", u"晨诵", u"早读", u"早餐", u"午餐", u"午休", u"晚餐", u"眼保健操", u"课间操", u"大课间", u"升旗仪式", u"课后服务", u"书法", u"少先队活动", u"安全教育"};
// middle: 35
const char16_t* const k_middle[] = {u"语文", u"数学", u"英语", u"道德与法治", u"历史", u"地理", u"物理", u"化学", u"生物", u"信息科技", u"体育与健康", u"音乐", u"美术", u"劳动", u"综合实践", u"心理健康", u"班会", u"阅读", u"早读", u"早自习", u"午自习", u"晚自习", u"早餐", u"午餐", u"午休", u"晚餐", u"眼保健操", u"课间操", u"大课间", u"升旗仪式", u"书法", u"生涯规划", u"安全教育", u"日语", u"俄语"};
// high: 38
const char16_t* const k_high[] = {u"语文", u"数学", u"英语", u"思想政治", u"历史", u"地理", u"物理", u"化学", u"生物", u"信息技术", u"通用技术", u"体育与健康", u"音乐", u"美术", u"劳动", u"综合实践", u"研究性学习", u"早读", u"早自习", u"午自习", u"晚自习", u"早餐", u"午餐", u"午休", u"晚餐", u"眼保健操", u"课间操", u"大课间", u"升旗仪式", u"心理健康", u"班会", u"生涯规划", u"安全教育", u"日语", u"俄语", u"德语", u"法语", u"西班牙语"};
// university: 50
const char16_t* const k_university[] = {u"高等数学", u"大学语文", u"大学英语", u"大学物理", u"大学化学", u"线性代数", u"概率论与数理统计", u"微积分", u"离散数学", u"工程数学", u"程序设计", u"数据结构", u"计算机网络", u"操作系统", u"数据库原理", u"计算机组成原理", u"软件工程", u"人工智能", u"机器学习", u"工程制图", u"电路原理", u"模拟电子技术", u"数字电子技术", u"经济学原理", u"管理学原理", u"会计学", u"统计学", u"法学概论", u"教育学", u"心理学", u"马克思主义基本原理", u"中国近现代史纲要", u"思想道德与法治", u"形势与政策", u"大学体育", u"大学生心理健康", u"早餐", u"午餐", u"午休", u"晚餐", u"早操", u"晚自习", u"升旗仪式", u"社团活动", u"军事理论", u"国家安全教育", u"劳动教育", u"创新创业", u"职业生涯规划", u"艺术鉴赏"};

template <std::size_t N>
QStringList listOf(const char16_t* const (&names)[N]) {
  QStringList out;
  for (const char16_t* n : names) out << QString::fromUtf16(n);
  return out;
}

}  // namespace

QString courseEducationStageName(CourseEducationStage stage) {
  switch (stage) {
    case CourseEducationStage::primary: return QStringLiteral("primary");
    case CourseEducationStage::middle: return QStringLiteral("middle");
    case CourseEducationStage::high: return QStringLiteral("high");
    case CourseEducationStage::university: return QStringLiteral("university");
  }
  return {};
}

std::optional<CourseEducationStage> courseEducationStageFromName(const QString& name) {
  for (auto stage : courseEducationStages)
    if (courseEducationStageName(stage) == name) return stage;
  return std::nullopt;
}

QString courseEducationStageLabel(CourseEducationStage stage) {
  switch (stage) {
    case CourseEducationStage::primary: return QStringLiteral("小学");
    case CourseEducationStage::middle: return QStringLiteral("初中");
    case CourseEducationStage::high: return QStringLiteral("高中");
    case CourseEducationStage::university: return QStringLiteral("大学");
  }
  return {};
}

const QStringList& CourseSubjectCatalog::forStage(CourseEducationStage stage) {
  static const QStringList lists[] = {listOf(k_primary), listOf(k_middle), listOf(k_high), listOf(k_university)};
  static const QStringList none;
  const int i = int(stage);
  return i >= 0 && i < 4 ? lists[i] : none;
}

std::optional<CourseEducationStage> CourseSubjectCatalog::stageForSubject(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  for (auto stage : courseEducationStages)
    if (forStage(stage).contains(trimmed)) return stage;
  return std::nullopt;
}

CourseEducationStage CourseSubjectCatalog::initialStage(CourseEducationStage remembered, const QString& typed) {
  if (forStage(remembered).contains(typed.trimmed())) return remembered;
  return stageForSubject(typed).value_or(remembered);
}

CourseEducationStage CourseSubjectStagePreferences::load() {
  if (!_cached)
    _cached = courseEducationStageFromName(_engine.preferences().getString(QString::fromLatin1(key)).value_or(QString()))
                  .value_or(CourseEducationStage::university);
  return *_cached;
}

void CourseSubjectStagePreferences::save(CourseEducationStage stage) {
  _cached = stage;
  _engine.preferences().setString(QString::fromLatin1(key), courseEducationStageName(stage));
}
