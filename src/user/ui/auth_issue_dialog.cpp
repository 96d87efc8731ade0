#include "user/ui/auth_issue_dialog.h"

#include "app/theme/theme_provider.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/text_line_height.h"

#include <QBoxLayout>
#include <QLabel>

OvModalDialog* showAuthIssueDialog(Engine& engine, QWidget* context, const QString& message,
                                   std::function<void(bool relogin)> done) {
  auto& themes = engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  auto* card = new OvDialogCard(engine);
  card->setObjectName(QStringLiteral("auth_issue_dialog"));
  card->setMinimumWidth(320);
  card->setMaximumWidth(400);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(24, 22, 20, 18);
  column->setSpacing(16);
  auto* title = new QLabel(QStringLiteral("登录已过期"), card);
  title->setFont(themes.font(16, 600));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurface.name(QColor::HexArgb)));
  column->addWidget(title);
  // Rich text, for the 1.5 line height; the message is the service's plain text.
  auto* body = new QLabel(card);
  body->setObjectName(QStringLiteral("auth_issue_text"));
  body->setWordWrap(true);
  body->setTextFormat(Qt::RichText);
  body->setFont(themes.font(14));
  body->setText(QStringLiteral("<p style=\"%1; margin:0;\">").arg(ovLineHeightCss(150, body->font())) +
                message.toHtmlEscaped() + QStringLiteral("<br><br>云同步和云端提醒已暂停，本地数据不会丢失。请重新登录后恢复同步。</p>"));
  body->setStyleSheet(QStringLiteral("color: %1;").arg(colorops::at(s.onSurface, 0.82).name(QColor::HexArgb)));
  column->addWidget(body);
  auto* actions = new QHBoxLayout;
  actions->addStretch();
  auto* later = new OvButton(engine, OvButton::Kind::text, QStringLiteral("稍后处理"), card);
  auto* relogin = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("重新登录"), card);
  relogin->setDefault(true);
  actions->addWidget(later);
  actions->addWidget(relogin);
  column->addLayout(actions);
  QObject::connect(later, &QPushButton::clicked, card, [card] {
    if (auto* d = OvModalDialog::of(card)) d->closeWith(false);
  });
  QObject::connect(relogin, &QPushButton::clicked, card, [card] {
    if (auto* d = OvModalDialog::of(card)) d->closeWith(true);
  });
  auto* dialog = new OvModalDialog(engine, context, card, [done = std::move(done)](std::optional<QVariant> r) {
    if (done) done(r && r->toBool());
  });
  dialog->setDismissible(false);
  dialog->open();
  return dialog;
}
