#include "sharing/ui/calendar_share_center_dialog.h"

#include "app/theme/theme_provider.h"
#include "build_settings.h"
#include "sharing/calendar_share_analytics.h"
#include "sharing/ui/calendar_share_code_box.h"
#include "sharing/ui/calendar_share_icon_tile.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "engine/engine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

void showCalendarShareCenter(Engine& engine, QWidget* context, std::function<void()> closed) {
  if (!context) {
    if (closed) closed();
    return;
  }
  CalendarShareAnalytics::report(engine, QStringLiteral("action_share_open_center_success"), std::nullopt,
                                 Json{{"source", "qr_dialog"}});
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  const bool narrow = context->window()->width() < 520;
  const int codeSize = narrow ? 190 : 230;
  auto* card = new OvDialogCard(engine, 18);
  card->setObjectName(QStringLiteral("calendar_share_center"));
  card->setMinimumWidth(codeSize + 120);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(20, 16, 20, 18);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  header->addWidget(new CalendarShareIconTile(engine, QStringLiteral("manage_search"), 34));
  auto* title = new QLabel(QStringLiteral("分享管理"));
  title->setFont(engine.get<ThemeProvider>().font(18, 700));
  header->addWidget(title, 1);
  QPointer<QWidget> cardGuard(card);
  const auto closeCard = [cardGuard] {
    if (cardGuard)
      if (auto* dialog = OvModalDialog::of(cardGuard)) dialog->closeWith(std::nullopt);
  };
  auto* close = new OvAppBarActionButton(engine, OvIcon::close, closeCard, QStringLiteral("关闭"), {});
  close->setObjectName(QStringLiteral("calendar_share_center_close"));
  header->addWidget(close);
  column->addLayout(header);
  auto* text = new QLabel(QStringLiteral("用手机微信扫码查看、转发或管理已创建的日程分享。"));
  text->setWordWrap(true);
  text->setFont(engine.get<ThemeProvider>().font(13));
  QPalette pal = text->palette();
  pal.setColor(QPalette::WindowText, s.onSurfaceVariant);
  text->setPalette(pal);
  column->addWidget(text);
  // The code that opens the management of shares; the symbol when there is no address.
  auto* code = new CalendarShareCodeBox(engine, codeSize);
  code->setObjectName(QStringLiteral("calendar_share_center_code"));
  const QByteArray address = QByteArrayLiteral(ORUVELIA_SHARE_CENTER_ADDRESS).trimmed();
  if (!address.isEmpty()) code->setCodeText(address);
  column->addWidget(code, 0, Qt::AlignHCenter);
  auto* done = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("关闭"));
  done->setObjectName(QStringLiteral("calendar_share_center_done"));
  QObject::connect(done, &QPushButton::clicked, card, closeCard);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(done);
  column->addLayout(bottom);
  auto* dialog = new OvModalDialog(engine, context, card, [closed](std::optional<QVariant>) {
    if (closed) closed();
  });
  dialog->setObjectName(QStringLiteral("calendar_share_center_dialog"));
  const int margin = narrow ? 22 : 40;
  dialog->setCardBounds(QMargins(margin, 24, margin, 24), QSize(420, QWIDGETSIZE_MAX));
  dialog->open();
}
