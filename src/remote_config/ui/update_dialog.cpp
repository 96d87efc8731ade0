#include "remote_config/ui/update_dialog.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "app/theme/theme_provider.h"
#include "common/ui/common_dialog.h"
#include "engine/engine.h"
#include "utils/text_line_height.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>

namespace {

constexpr int kUpdateNotesMaxHeight = 220;

QLabel* updateDialogLabel(Engine& engine, const QString& text, double size, int weight, const QColor& color) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setFont(engine.get<ThemeProvider>().font(size, weight));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

}  // namespace

OvModalDialog* showUpdateDialog(Engine& engine, QWidget* context, const UpgradeInfo& info, bool forced,
                                std::function<void()> open) {
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  auto* card = new OvDialogCard(engine, 16);
  card->setObjectName(QStringLiteral("update_dialog_card"));
  card->setFixedWidth(380);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(24, 22, 24, 20);
  column->setSpacing(0);
  auto* title = updateDialogLabel(engine, QStringLiteral("发现新版本 v") + info.newVersion, 18, 700, s.onSurface);
  title->setObjectName(QStringLiteral("update_dialog_title"));
  column->addWidget(title);
  column->addSpacing(14);

  // The notes in 13-point text, line height 1.32, scrolling when taller than 220 px.
  auto* notes = new QLabel;
  notes->setObjectName(QStringLiteral("update_dialog_notes"));
  notes->setWordWrap(true);
  notes->setTextFormat(Qt::RichText);
  notes->setFont(engine.get<ThemeProvider>().font(13, 400));
  QPalette pal = notes->palette();
  pal.setColor(QPalette::WindowText, s.onSurfaceVariant);
  notes->setPalette(pal);
  const QString text = info.logs.trimmed().isEmpty() ? QStringLiteral("有新版本可用。") : info.logs;
  notes->setText(QStringLiteral("<div style=\"%1\">%2</div>")
                     .arg(ovLineHeightCss(132, notes->font()),
                          text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
  auto* scroll = new QScrollArea;
  styleOvScrollBars(engine, scroll);
  scroll->setObjectName(QStringLiteral("update_dialog_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(notes);
  scroll->viewport()->setAutoFillBackground(false);
  notes->setAutoFillBackground(false);
  const int natural = notes->heightForWidth(380 - 48);
  scroll->setFixedHeight(std::min(natural > 0 ? natural + 4 : 60, kUpdateNotesMaxHeight));
  column->addWidget(scroll);
  column->addSpacing(12);

  auto* button = new QPushButton(QStringLiteral("前往更新"));
  button->setObjectName(QStringLiteral("update_dialog_go"));
  button->setMinimumHeight(40);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(engine.get<ThemeProvider>().font(15, 600));
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; }")
                            .arg(s.primary.name(), s.onPrimary.name()));
  column->addWidget(button);

  auto* dialog = new OvModalDialog(engine, context, card, [](std::optional<QVariant>) {});
  dialog->setObjectName(QStringLiteral("update_dialog"));
  dialog->setDismissible(!forced);
  QPointer<OvModalDialog> d(dialog);
  QObject::connect(button, &QAbstractButton::clicked, dialog, [d, forced, open = std::move(open)] {
    // The way Escape would: a forced dialog refuses and stays.
    if (d && !forced) d->closeWith(std::nullopt);
    if (open) open();
  });
  dialog->open();
  return dialog;
}
