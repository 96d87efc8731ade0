#include "almanac/auspicious_activity_catalog.h"

namespace auspicious_catalog_detail {

AuspiciousActivity a(const char* name, const char* description) {
  return {QString::fromUtf8(name), QString::fromUtf8(description)};
}

QList<AuspiciousActivityCategory> build() {
  const auto jiaQu = a("嫁娶", "男娶女嫁，举行结婚大典的吉日。");
  const auto ruZhai = a("入宅", "迁入新居、乔迁之喜的吉日。");
  const auto huiQinYou = a("会亲友", "宴请亲朋好友、聚会的吉日。");
  const auto kaiShi = a("开市", "开业、开张营业的吉日。");
  const auto chuXing = a("出行", "远行、出差、旅游的吉日。");
  const auto zhiChan = a("置产", "购置房产、田产的吉日。");
  const auto gaiWu = a("盖屋", "建造房屋、修缮屋顶的吉日。");
  const auto qiFu = a("祈福", "祈求福祉、举行祈福仪式的吉日。");
  return {
      {QStringLiteral("热门"),
       {jiaQu, ruZhai, huiQinYou, kaiShi, chuXing, a("订盟", "订立婚约、结盟的吉日。"), zhiChan, gaiWu, qiFu}},
      {QStringLiteral("婚姻"),
       {jiaQu, a("纳采", "提亲、送聘礼的吉日。"), a("纳媒", "请媒人撮合的吉日。"), a("安床", "安置新婚床铺的吉日。"),
        a("问名", "询问女方姓名八字以合婚的吉日。"), a("合帐", "布置新房帷帐的吉日。")}},
      {QStringLiteral("生活"),
       {huiQinYou, chuXing, a("扫舍", "打扫房屋、大扫除的吉日。"), a("入学", "拜师求学、入学就读的吉日。"),
        a("理发", "理发、剃头的吉日。"), a("习艺", "学习技艺、拜师学艺的吉日。"), a("伐木", "指砍伐树木、修剪花木花枝。"),
        a("栽种", "种植花草树木、农作物的吉日。"), a("求医", "就医问诊、求医治病的吉日。"), a("探病", "探望病人的吉日。"),
        a("针灸", "施针灸治疗的吉日。"), a("移徙", "搬家迁居的吉日。")}},
      {QStringLiteral("工商"),
       {kaiShi, a("开仓", "开仓出货、启仓的吉日。"), a("出货财", "发出货物、财物的吉日。"),
        a("赴任", "赴职上任、走马到任的吉日。"), a("订盟", "订立合同、结盟的吉日。"), a("纳财", "收受财物、签订合同的吉日。"),
        a("立券", "签订契约、立合同的吉日。"), a("交易", "买卖交易的吉日。"), zhiChan}},
      {QStringLiteral("建筑"),
       {ruZhai, gaiWu, a("开渠", "开凿沟渠、水道的吉日。"), a("动土", "破土动工、建筑奠基的吉日。"), a("作灶", "修建灶台的吉日。"),
        a("造仓", "建造仓库的吉日。"), a("作梁", "安装大梁、主梁的吉日。"), a("上梁", "建筑物安装屋顶横梁的吉日。"),
        a("掘井", "挖掘水井的吉日。")}},
      {QStringLiteral("祭祀"),
       {a("祭祀", "祭祖先、神明的吉日。"), a("求嗣", "祈求子嗣、求子的吉日。"), a("开光", "为佛像、神像开光的吉日。"), qiFu,
        a("入殓", "将遗体放入棺木的吉日。"), a("安葬", "下葬安厝的吉日。"), a("安香", "安置香炉、神位的吉日。"),
        a("修坟", "修缮坟墓的吉日。"), a("行丧", "出殡发丧的吉日。")}},
  };
}

}  // namespace auspicious_catalog_detail

const QList<AuspiciousActivityCategory>& auspiciousActivityCatalog() {
  // Immutable after its first build.
  static const QList<AuspiciousActivityCategory> catalog = auspicious_catalog_detail::build();
  return catalog;
}
