#include "picker/icon_categories.h"

#include "common/material_icon_table.h"

const std::vector<IconCategory>& kIconCategories() {
  static const std::vector<IconCategory> categories = {
      {QStringLiteral("生活日常"),
       {"label_outline", "home_outlined", "favorite_border", "star_outline", "local_cafe_outlined",
        "restaurant_outlined", "local_pizza_outlined", "cake_outlined", "fastfood_outlined", "local_dining_outlined",
        "nightlight_round", "bedtime_outlined", "menu_book_outlined", "book_outlined", "library_books_outlined",
        "shopping_cart_outlined", "shopping_bag_outlined", "local_mall_outlined", "checkroom_outlined",
        "child_care_outlined", "boy_outlined", "girl_outlined", "escalator_warning_outlined",
        "family_restroom_outlined", "child_friendly_outlined", "crib_outlined", "baby_changing_station_outlined",
        "toys_outlined", "pets_outlined", "cleaning_services_outlined", "local_laundry_service_outlined",
        "yard_outlined"}},
      {QStringLiteral("学习工作"),
       {"school_outlined", "work_outline", "business_center_outlined", "laptop_mac", "computer_outlined",
        "edit_outlined", "draw_outlined", "brush_outlined", "palette_outlined", "code", "terminal",
        "article_outlined", "description_outlined", "assignment_outlined", "translate", "language", "public"}},
      {QStringLiteral("运动健康"),
       {"directions_run", "directions_walk", "directions_bike", "fitness_center", "sports_soccer",
        "sports_basketball", "sports_tennis", "pool", "self_improvement", "sports_martial_arts",
        "monitor_weight_outlined", "favorite_border", "healing", "local_hospital_outlined", "medication_outlined",
        "water_drop_outlined", "emoji_food_beverage"}},
      {QStringLiteral("财务金融"),
       {"account_balance_wallet_outlined", "payments_outlined", "attach_money", "monetization_on_outlined",
        "credit_card", "savings_outlined", "account_balance_outlined", "paid_outlined", "receipt_long",
        "shopping_cart_checkout", "local_atm", "currency_yuan", "trending_up", "trending_down", "show_chart"}},
      {QStringLiteral("交通出行"),
       {"directions_car", "local_taxi", "directions_bus", "directions_subway", "train", "flight", "local_shipping",
        "local_gas_station", "local_parking", "navigation", "map_outlined", "place_outlined", "explore_outlined"}},
      {QStringLiteral("娱乐休闲"),
       {"movie_outlined", "theaters", "music_note_outlined", "headphones_outlined", "mic_outlined",
        "videogame_asset_outlined", "sports_esports", "photo_camera_outlined", "camera_alt_outlined",
        "photo_outlined", "image_outlined", "tv", "radio", "celebration", "weekend"}},
      {QStringLiteral("社交通讯"),
       {"person_outline", "people_outline", "groups_outlined", "chat_outlined", "message_outlined",
        "email_outlined", "call_outlined", "video_call_outlined", "forum_outlined", "share_outlined",
        "thumb_up_outlined", "comment_outlined", "notifications_outlined"}},
      {QStringLiteral("工具图标"),
       {"calendar_today", "event_outlined", "alarm_outlined", "access_time", "timer_outlined", "hourglass_empty",
        "schedule", "settings_outlined", "build_outlined", "construction", "lightbulb_outline",
        "emoji_objects_outlined", "tips_and_updates_outlined", "flag_outlined", "bookmark_border",
        "push_pin_outlined"}},
  };
  return categories;
}

std::optional<IconCatalogueHit> findCatalogueIcon(int codePoint) {
  const auto& categories = kIconCategories();
  for (int c = 0; c < int(categories.size()); ++c) {
    const auto& icons = categories[size_t(c)].icons;
    for (int i = 0; i < int(icons.size()); ++i) {
      const auto icon = findMaterialIcon(icons[size_t(i)]);
      if (icon && icon->codePoint == codePoint) return IconCatalogueHit{c, i, icons[size_t(i)]};
    }
  }
  return std::nullopt;
}
