#include "support/maker_services/remote_config.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

RemoteConfigEmulator::RemoteConfigEmulator(MakerServices* shared) : ServiceFamily(shared) {
  reply = Json{{"ai_enabled", true},
               {"checkin_enabled", true},
               {"wx_redirect_uri", "https://login.example.test/wx/callback"},
               {"wx_miniprogram_app_id", "wx-app-1"},
               {"wx_miniprogram_original_id", "gh_1"},
               {"wx_miniprogram_fallback_url", "https://share.example.test/s"},
               {"ad_list", Json::array({promotion(QStringLiteral("spring"), QStringLiteral("startup_popup")),
                                        promotion(QStringLiteral("banner"), QStringLiteral("almanac_banner"))})}};
  services().route("GET", QStringLiteral("/1.0/app/config/images"), [this](const EmuRequest& r, EmuReply& out) {
    ++imageRequests;
    if (r.path.endsWith(QLatin1String("/broken.png"))) return out.send(200, "not a picture", "image/png");
    QImage image(224, 224, QImage::Format_ARGB32);
    image.fill(QColor(0xFF, 0xC8, 0x57));
    QPainter painter(&image);
    painter.setBrush(QColor(0xFF, 0xFF, 0xFF, 0xC0));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(40, 40, 144, 144));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    out.send(200, png, "image/png");
  });
  services().route("GET", QStringLiteral("/1.0/app/config"), [this](const EmuRequest&, EmuReply& out) {
    ++configRequests;
    const QByteArray body = status != 200 ? QByteArray(R"({"errcode":1,"errmsg":"unavailable"})")
                            : rawBody.isEmpty() ? json::dumpBytes(reply)
                                                : rawBody;
    sendLater(out, delayMs, status, body, contentType);
  });
  services().addFamily(QStringLiteral("remote_config"), [this] {
    return Json{{"reply", reply}, {"status", status}, {"delay_ms", delayMs}, {"requests", configRequests}};
  });
}

QString RemoteConfigEmulator::imageUrl(const QString& name) const {
  return baseUrl() + QStringLiteral("/1.0/app/config/images/") + name;
}

Json RemoteConfigEmulator::promotion(const QString& id, const QString& slot) const {
  return Json{{"id", id.toStdString()},
              {"slot_id", slot.toStdString()},
              {"enabled", true},
              {"test_user_id_list", Json::array()},
              {"style_token", "ocean_blue"},
              {"title", "春季会员限时优惠"},
              {"text", "全年会员立减三十元，仅限本周。"},
              {"image_url", imageUrl(id + QStringLiteral(".png")).toStdString()},
              {"jump_url", "https://www.example.test/spring"},
              {"button_text", "立即查看"},
              {"badge", "限时"},
              {"start_at", ""},
              {"end_at", ""},
              {"auto_close_seconds", 0},
              {"cooldown_minutes", 0},
              {"max_show_count_per_day", 0},
              {"show_delay_seconds", 0},
              {"dismissible", true}};
}
