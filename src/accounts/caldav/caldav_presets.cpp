#include "accounts/caldav/caldav_presets.h"

#include "build_settings.h"
#include "accounts/caldav/caldav_client.h"
#include "engine/engine.h"

namespace caldav_presets_detail {

// The build's host, unless the environment names another.
QString presetHost(const char* name, const char* built) {
  const QByteArray fromEnvironment = qgetenv(name);
  return QString::fromUtf8(fromEnvironment.isNull() ? QByteArray(built) : fromEnvironment).trimmed();
}

}  // namespace caldav_presets_detail

QList<CalDavPreset> calDavPresets(Engine& engine) {
  using caldav_presets_detail::presetHost;
  const CalDavSettings& hosts = engine.get<CalDavSettings>();
  const auto s = [](const char* text) { return QString::fromUtf8(text); };
  return {
      {s("iCloud"), s("Apple iCloud 日历"), s("iC"), 0xFF3B82F6, s("授权 iCloud 日历"), s("iCloud 日历"),
       presetHost("ORUVELIA_CALDAV_ICLOUD_HOST", ORUVELIA_CALDAV_ICLOUD_HOST), s("Apple ID (如果是手机号，开头请加上+86)"),
       s("App 专用密码"), s("subscribe-icloud")},
      {s("企业微信"), s("企业微信日历"), s("企"), 0xFF2F80ED, s("授权企业微信日历"), s("企业微信"),
       presetHost("ORUVELIA_CALDAV_WECOM_HOST", ORUVELIA_CALDAV_WECOM_HOST), s("企业微信的日历账号/用户名"),
       s("企业微信授权的密码"), s("subscribe-wxwork")},
      {s("QQ邮箱"), s("QQ邮箱日历"), s("QQ"), 0xFF12B7F5, s("授权QQ邮箱日历"), s("QQ邮箱日历"),
       presetHost("ORUVELIA_CALDAV_QQMAIL_HOST", ORUVELIA_CALDAV_QQMAIL_HOST), s("QQ邮箱地址"), s("QQ邮箱 CalDav 的授权码"),
       s("subscribe-qqmail")},
      {s("钉钉"), s("钉钉日历"), s("钉"), 0xFF1677FF, s("授权钉钉日历"), s("钉钉日历"), hosts.dingTalkHost,
       s("钉钉 CalDav 授权的用户名"), s("钉钉 CalDav 授权的密码"), s("subscribe-dingding")},
      {s("飞书"), s("飞书日历"), s("飞"), 0xFF00C2B3, s("授权飞书日历"), s("飞书日历"),
       presetHost("ORUVELIA_CALDAV_FEISHU_HOST", ORUVELIA_CALDAV_FEISHU_HOST), s("飞书 CalDav 授权的用户名"),
       s("飞书 CalDav 授权的密码"), s("subscribe-feishu")},
      {s("WPS金山"), s("WPS金山日历"), s("W"), 0xFFE53935, s("授权WPS金山日历"), s("WPS金山日历"), hosts.wpsHost,
       s("WPS CalDav 授权的用户名"), s("WPS CalDav 授权的密码"), s("subscribe-wps")},
      {s("腾讯会议"), s("腾讯会议日历"), s("腾"), 0xFF0A6CFF, s("授权腾讯会议"), s("腾讯会议日历"),
       presetHost("ORUVELIA_CALDAV_TENCENT_MEETING_HOST", ORUVELIA_CALDAV_TENCENT_MEETING_HOST),
       s("腾讯会议的日历账号/用户名"), s("腾讯会议授权的密码"), s("subscribe-tencent-meeting")},
      {s("CalDav 账户"), s("自定义 CalDav 日历账户"), {}, 0xFF607D8B, s("创建 CalDav 日历账户"), {}, {}, {}, {},
       s("subscribe")},
  };
}

QString calDavHelpUrl(const QString& fragment) {
  QString site = QString::fromUtf8(ORUVELIA_SITE_ADDRESS).trimmed();
  if (site.isEmpty()) return {};
  if (!site.endsWith(u'/')) site += u'/';
  return site + QStringLiteral("faq.html#") + fragment;
}
