#pragma once

#include "time/date_time.h"

#include <QString>
#include <QUrl>

// The content-feedback mail of the assistant: to the build's feedback address,
// naming the app's version, the system it runs on and the local time.
struct AiFeedbackMail {
  QString address;
  QString subject;
  QString body;  // lines ending in CR LF
  [[nodiscard]] QUrl url() const;  // mailto: with subject and body percent-encoded
};

// The build's feedback address (ORUVELIA_FEEDBACK_EMAIL).
[[nodiscard]] QString aiFeedbackAddress();
// `version` as the app reports it (with "+build" when it has a build number),
// `system` the operating system's name and version.
[[nodiscard]] AiFeedbackMail aiFeedbackMail(const QString& address, const QString& version, const QString& system,
                                            const DateTime& now);
