#include "record/record_templates.h"

#include "picker/icon_categories.h"

#include <QHash>

namespace {

// The stored code point of every icon a tracker can carry.
const QHash<QString, qint64>& storedCodePoints() {
  static const QHash<QString, qint64> table = {
      {QStringLiteral("label_outline"), 58212},
      {QStringLiteral("home_outlined"), 61703},
      {QStringLiteral("favorite_border"), 57948},
      {QStringLiteral("star_outline"), 58877},
      {QStringLiteral("local_cafe_outlined"), 61813},
      {QStringLiteral("restaurant_outlined"), 62230},
      {QStringLiteral("local_pizza_outlined"), 61832},
      {QStringLiteral("cake_outlined"), 61199},
      {QStringLiteral("fastfood_outlined"), 61513},
      {QStringLiteral("local_dining_outlined"), 61816},
      {QStringLiteral("nightlight_round"), 58415},
      {QStringLiteral("bedtime_outlined"), 61131},
      {QStringLiteral("menu_book_outlined"), 61890},
      {QStringLiteral("book_outlined"), 61151},
      {QStringLiteral("library_books_outlined"), 61792},
      {QStringLiteral("shopping_cart_outlined"), 62335},
      {QStringLiteral("shopping_bag_outlined"), 62333},
      {QStringLiteral("local_mall_outlined"), 61826},
      {QStringLiteral("checkroom_outlined"), 61260},
      {QStringLiteral("child_care_outlined"), 61263},
      {QStringLiteral("boy_outlined"), 984515},
      {QStringLiteral("girl_outlined"), 984588},
      {QStringLiteral("escalator_warning_outlined"), 61480},
      {QStringLiteral("family_restroom_outlined"), 61510},
      {QStringLiteral("child_friendly_outlined"), 61264},
      {QStringLiteral("crib_outlined"), 61329},
      {QStringLiteral("baby_changing_station_outlined"), 61107},
      {QStringLiteral("toys_outlined"), 62549},
      {QStringLiteral("pets_outlined"), 62085},
      {QStringLiteral("cleaning_services_outlined"), 61270},
      {QStringLiteral("local_laundry_service_outlined"), 61824},
      {QStringLiteral("yard_outlined"), 62682},
      {QStringLiteral("school_outlined"), 62268},
      {QStringLiteral("work_outline"), 59124},
      {QStringLiteral("business_center_outlined"), 61194},
      {QStringLiteral("laptop_mac"), 58217},
      {QStringLiteral("computer_outlined"), 61300},
      {QStringLiteral("edit_outlined"), 61453},
      {QStringLiteral("draw_outlined"), 984557},
      {QStringLiteral("brush_outlined"), 61186},
      {QStringLiteral("palette_outlined"), 62031},
      {QStringLiteral("code"), 57718},
      {QStringLiteral("terminal"), 984457},
      {QStringLiteral("article_outlined"), 61075},
      {QStringLiteral("description_outlined"), 61358},
      {QStringLiteral("assignment_outlined"), 61080},
      {QStringLiteral("translate"), 59003},
      {QStringLiteral("language"), 58214},
      {QStringLiteral("public"), 58608},
      {QStringLiteral("directions_run"), 57820},
      {QStringLiteral("directions_walk"), 57825},
      {QStringLiteral("directions_bike"), 57810},
      {QStringLiteral("fitness_center"), 57997},
      {QStringLiteral("sports_soccer"), 58866},
      {QStringLiteral("sports_basketball"), 58854},
      {QStringLiteral("sports_tennis"), 58867},
      {QStringLiteral("pool"), 58588},
      {QStringLiteral("self_improvement"), 58735},
      {QStringLiteral("sports_martial_arts"), 984431},
      {QStringLiteral("monitor_weight_outlined"), 61922},
      {QStringLiteral("healing"), 58116},
      {QStringLiteral("local_hospital_outlined"), 61822},
      {QStringLiteral("medication_outlined"), 61887},
      {QStringLiteral("water_drop_outlined"), 984725},
      {QStringLiteral("emoji_food_beverage"), 57902},
      {QStringLiteral("account_balance_wallet_outlined"), 60979},
      {QStringLiteral("payments_outlined"), 62054},
      {QStringLiteral("attach_money"), 57522},
      {QStringLiteral("monetization_on_outlined"), 61917},
      {QStringLiteral("credit_card"), 57759},
      {QStringLiteral("savings_outlined"), 62262},
      {QStringLiteral("account_balance_outlined"), 60978},
      {QStringLiteral("paid_outlined"), 62030},
      {QStringLiteral("receipt_long"), 58637},
      {QStringLiteral("shopping_cart_checkout"), 984424},
      {QStringLiteral("local_atm"), 58251},
      {QStringLiteral("currency_yuan"), 984291},
      {QStringLiteral("trending_up"), 59007},
      {QStringLiteral("trending_down"), 59005},
      {QStringLiteral("show_chart"), 58783},
      {QStringLiteral("directions_car"), 57815},
      {QStringLiteral("local_taxi"), 58279},
      {QStringLiteral("directions_bus"), 57813},
      {QStringLiteral("directions_subway"), 57821},
      {QStringLiteral("train"), 58997},
      {QStringLiteral("flight"), 58007},
      {QStringLiteral("local_shipping"), 58278},
      {QStringLiteral("local_gas_station"), 58260},
      {QStringLiteral("local_parking"), 58269},
      {QStringLiteral("navigation"), 58398},
      {QStringLiteral("map_outlined"), 61870},
      {QStringLiteral("place_outlined"), 62124},
      {QStringLiteral("explore_outlined"), 61495},
      {QStringLiteral("movie_outlined"), 61941},
      {QStringLiteral("theaters"), 58965},
      {QStringLiteral("music_note_outlined"), 61947},
      {QStringLiteral("headphones_outlined"), 61677},
      {QStringLiteral("mic_outlined"), 61899},
      {QStringLiteral("videogame_asset_outlined"), 62606},
      {QStringLiteral("sports_esports"), 58856},
      {QStringLiteral("photo_camera_outlined"), 62107},
      {QStringLiteral("camera_alt_outlined"), 61214},
      {QStringLiteral("photo_outlined"), 62110},
      {QStringLiteral("image_outlined"), 61728},
      {QStringLiteral("tv"), 59015},
      {QStringLiteral("radio"), 58626},
      {QStringLiteral("celebration"), 57673},
      {QStringLiteral("weekend"), 59105},
      {QStringLiteral("person_outline"), 58519},
      {QStringLiteral("people_outline"), 58504},
      {QStringLiteral("groups_outlined"), 61659},
      {QStringLiteral("chat_outlined"), 61252},
      {QStringLiteral("message_outlined"), 61894},
      {QStringLiteral("email_outlined"), 61464},
      {QStringLiteral("call_outlined"), 61210},
      {QStringLiteral("video_call_outlined"), 62596},
      {QStringLiteral("forum_outlined"), 61616},
      {QStringLiteral("share_outlined"), 62328},
      {QStringLiteral("thumb_up_outlined"), 62528},
      {QStringLiteral("comment_outlined"), 61294},
      {QStringLiteral("notifications_outlined"), 62007},
      {QStringLiteral("calendar_today"), 57634},
      {QStringLiteral("event_outlined"), 61487},
      {QStringLiteral("alarm_outlined"), 61030},
      {QStringLiteral("access_time"), 57402},
      {QStringLiteral("timer_outlined"), 62538},
      {QStringLiteral("hourglass_empty"), 58149},
      {QStringLiteral("schedule"), 58710},
      {QStringLiteral("settings_outlined"), 62318},
      {QStringLiteral("build_outlined"), 61190},
      {QStringLiteral("construction"), 57737},
      {QStringLiteral("lightbulb_outline"), 58236},
      {QStringLiteral("emoji_objects_outlined"), 61470},
      {QStringLiteral("tips_and_updates_outlined"), 984705},
      {QStringLiteral("flag_outlined"), 61563},
      {QStringLiteral("bookmark_border"), 57588},
      {QStringLiteral("push_pin_outlined"), 62167}};
  return table;
}

// Template glyphs missing from the catalogue, in the order they are looked up:
// the filled icons, where the catalogue holds the outlined ones.
const QList<std::pair<qint64, QString>>& templateGlyphs() {
  static const QList<std::pair<qint64, QString>> glyphs = {
      {0xE6D9, QStringLiteral("wb_sunny_filled")},       {0xE0DB, QStringLiteral("bedtime_filled")},
      {0xE3DD, QStringLiteral("menu_book_filled")},      {0xE559, QStringLiteral("school_filled")},
      {0xE3FC, QStringLiteral("monitor_weight_filled")}, {0xF05A2, QStringLiteral("water_drop_filled")},
      {0xE041, QStringLiteral("account_balance_wallet_filled")}, {0xE59C, QStringLiteral("shopping_cart_filled")}};
  return glyphs;
}

}  // namespace

namespace RecordTemplates {

const QList<RecordTemplate>& recordTemplates() {
  static const QList<RecordTemplate> list = {
      {QStringLiteral("体重记录"), 58364, 0xFF4CAF50, QStringLiteral("kg"), QStringLiteral("追踪体重变化")},
      {QStringLiteral("跑步记录"), 57820, 0xFFFF9800, QStringLiteral("公里"), QStringLiteral("记录跑步距离")},
      {QStringLiteral("背单词"), 59003, 0xFF2196F3, QStringLiteral("个"), QStringLiteral("每日背诵单词数量")},
      {QStringLiteral("喝水记录"), 984482, 0xFF00BCD4, QStringLiteral("杯"), QStringLiteral("记录每日饮水量")},
      {QStringLiteral("收入记录"), 57409, 0xFFFFC107, QStringLiteral("元"), QStringLiteral("记录收入来源")},
      {QStringLiteral("支出记录"), 58780, 0xFFE91E63, QStringLiteral("元"), QStringLiteral("记录日常开支")},
      {QStringLiteral("睡眠时长"), 58415, 0xFF673AB7, QStringLiteral("小时"), QStringLiteral("记录睡眠时间")},
      {QStringLiteral("工作时长"), 59124, 0xFF607D8B, QStringLiteral("小时"), QStringLiteral("统计工作时间")}};
  return list;
}

const QList<RecordTemplate>& checkInTemplates() {
  static const QList<RecordTemplate> list = {
      {QStringLiteral("早起打卡"), 59097, 0xFFFFA726, QString(), QStringLiteral("养成早起习惯")},
      {QStringLiteral("早睡打卡"), 57563, 0xFF3F51B5, QString(), QStringLiteral("记录入睡时间")},
      {QStringLiteral("健身打卡"), 57997, 0xFFFF5722, QString(), QStringLiteral("每日健身打卡")},
      {QStringLiteral("阅读打卡"), 58333, 0xFF9C27B0, QString(), QStringLiteral("每日阅读打卡")},
      {QStringLiteral("学习打卡"), 58713, 0xFF009688, QString(), QStringLiteral("每日学习打卡")},
      {QStringLiteral("冥想打卡"), 58735, 0xFF7E57C2, QString(), QStringLiteral("每日冥想打卡")}};
  return list;
}

}  // namespace RecordTemplates

qint64 recordIconCodePoint(const QString& name) { return storedCodePoints().value(name, 0); }

QString resolveRecordIconData(qint64 codePoint) {
  const auto& stored = storedCodePoints();
  for (const IconCategory& category : kIconCategories())
    for (const QString& name : category.icons)
      if (stored.value(name, -1) == codePoint) return name;
  for (const auto& [point, name] : templateGlyphs())
    if (point == codePoint) return name;
  return QStringLiteral("show_chart");
}
