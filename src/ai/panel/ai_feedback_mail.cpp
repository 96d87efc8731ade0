#include "ai/panel/ai_feedback_mail.h"

#include "build_settings.h"

namespace {

QString aiFeedbackText(const char* s) { return QString::fromUtf8(s); }

// 2025-09-20 09:05:03.042, with three more digits for the microseconds when there are any.
QString aiFeedbackTime(const DateTime& t) {
  QString text = QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
                     .arg(t.year(), 4, 10, QChar(u'0'))
                     .arg(t.month(), 2, 10, QChar(u'0'))
                     .arg(t.day(), 2, 10, QChar(u'0'))
                     .arg(t.hour(), 2, 10, QChar(u'0'))
                     .arg(t.minute(), 2, 10, QChar(u'0'))
                     .arg(t.second(), 2, 10, QChar(u'0'))
                     .arg(t.millisecond(), 3, 10, QChar(u'0'));
  if (t.microsecond() != 0) text += QStringLiteral("%1").arg(t.microsecond(), 3, 10, QChar(u'0'));
  return text;
}

}  // namespace

QString aiFeedbackAddress() { return QStringLiteral(ORUVELIA_FEEDBACK_EMAIL); }

AiFeedbackMail aiFeedbackMail(const QString& address, const QString& version, const QString& system,
                              const DateTime& now) {
  AiFeedbackMail mail;
  mail.address = address;
  mail.subject = aiFeedbackText("Oruvelia 内容反馈 v") + version;
  const QStringList lines{
      aiFeedbackText("请描述您认为不适当的内容、问题位置与期望处理，并尽量附上聊天窗口的截图（或短视频）以便复现。"),
      QString(),
      aiFeedbackText("—— 系统信息 ——"),
      QStringLiteral("App: Oruvelia ") + version,
      QStringLiteral("OS: ") + system,
      QStringLiteral("Time: ") + aiFeedbackTime(now)};
  for (const QString& line : lines) mail.body += line + QStringLiteral("\r\n");
  return mail;
}

QUrl AiFeedbackMail::url() const {
  const QByteArray encoded = "mailto:" + address.toUtf8() + "?subject=" + QUrl::toPercentEncoding(subject) +
                             "&body=" + QUrl::toPercentEncoding(body);
  return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}
