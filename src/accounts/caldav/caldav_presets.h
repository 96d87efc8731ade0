#pragma once

#include <QList>
#include <QString>

class Engine;

// The CalDAV providers the add-account chooser offers, filled in advance for
// the account form. Their server hosts are build settings
// (ORUVELIA_CALDAV_<PROVIDER>_HOST, each overridden by the environment
// variable of the same name); an empty one leaves the server field empty.
struct CalDavPreset {
  QString title;        // the chooser's item
  QString subtitle;
  QString monogram;     // the item's badge; none: the account-circle icon (the custom account)
  quint32 badgeColor = 0;
  QString dialogTitle;  // the form's dialog
  QString defaultName;
  QString defaultServerUrl;
  QString usernameHint;
  QString passwordHint;
  QString helpFragment;  // of the FAQ page on the product's site
};

// iCloud, WeCom, QQ Mail, DingTalk, Feishu, WPS, Tencent Meeting, then the custom account.
[[nodiscard]] QList<CalDavPreset> calDavPresets(Engine& engine);
// The FAQ page's address for a fragment; empty while the build has no site address.
[[nodiscard]] QString calDavHelpUrl(const QString& fragment);
