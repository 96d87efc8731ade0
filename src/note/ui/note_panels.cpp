#include "note/ui/note_panels.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_spaced_text.h"
#include "common/ui/ov_widget.h"
#include "engine/engine.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The panel's frame: the secondary-container colour, a faint border, radius 24
// (the top corners only as a sheet).
class NotePanelCard final : public OvWidget {
 public:
  NotePanelCard(Engine& engine, QWidget* content, bool sheet) : OvWidget(engine), _sheet(sheet) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->addWidget(content);
  }

 protected:
  // The dialog places a card by its size hint: a fixed card asks for its size.
  QSize sizeHint() const override {
    return minimumSize() == maximumSize() ? minimumSize() : OvWidget::sizeHint();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, _sheet ? 24 : -0.5);
    path.addRoundedRect(box, 24, 24);
    QColor border = scheme().outlineVariant;
    border.setAlphaF(0.3);
    p.setPen(QPen(border, 1));
    p.setBrush(scheme().secondaryContainer.isValid() ? scheme().secondaryContainer : scheme().surface);
    p.drawPath(path);
  }

 private:
  bool _sheet;
};

}  // namespace

OvModalDialog* showNotePanel(Engine& engine, QWidget* context, QWidget* content, int width, int height) {
  QWidget* window = OvModalDialog::ownerWindow(context);
  const bool sheet = window && window->width() < 640;
  auto* card = new NotePanelCard(engine, content, sheet);
  auto* dialog = new OvModalDialog(engine, context, card, {});
  if (sheet) {
    dialog->setCardAtBottom(true);
    const int h = window->height();
    card->setMinimumHeight(int(h * 0.56));
    card->setMaximumHeight(int(h * 0.86));
    dialog->setCardBounds(QMargins(0, 0, 0, 0), QSize(window->width(), int(h * 0.86)));
  } else {
    card->setFixedSize(std::min(width, window ? window->width() - 80 : width),
                       std::min(height, window ? window->height() - 64 : height));
    dialog->setCardBounds(QMargins(40, 32, 40, 32), QSize(width, height));
  }
  dialog->open();
  return dialog;
}

OvModalDialog* showNoteExportPanel(Engine& engine, QWidget* context, NoteExport::Format format, const QString& text) {
  const bool markdown = format == NoteExport::Format::markdown;
  const QColor accent = markdown ? QColor(0x21, 0x96, 0xF3) : QColor(0x00, 0x96, 0x88);
  auto* content = new QWidget;
  content->setObjectName(markdown ? QStringLiteral("note_export_markdown") : QStringLiteral("note_export_plain_text"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* heading = new QHBoxLayout;
  auto* tile = new QLabel;
  tile->setFixedSize(32, 32);
  tile->setAlignment(Qt::AlignCenter);
  tile->setPixmap(ovIconPixmap(markdown ? OvIconSource(QStringLiteral("description_outlined"))
                                        : OvIconSource(QStringLiteral("text_snippet_outlined")),
                               20, accent));
  QColor tint = accent;
  tint.setAlphaF(0.12);
  tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(tint.name(QColor::HexArgb)));
  heading->addWidget(tile);
  auto* title = new QLabel(markdown ? QStringLiteral("导出 Markdown") : QStringLiteral("导出纯文本"));
  QFont bold = title->font();
  bold.setPixelSize(16);
  bold.setWeight(QFont::Bold);
  title->setFont(bold);
  heading->addWidget(title, 1);
  auto* close = OvAppBarActionButton::icon(engine, OvIcon::close, {}, QStringLiteral("关闭"));
  heading->addWidget(close);
  column->addLayout(heading);
  // A rich-text area: only it lays its lines out at 1.65 times their height.
  auto* area = new QTextEdit;
  styleOvScrollBars(engine, area);
  area->setObjectName(QStringLiteral("note_export_text"));
  area->setAcceptRichText(false);
  ovSetSpacedPlainText(area, text, 165);
  area->setReadOnly(true);
  area->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  column->addWidget(area, 1);
  auto* copy = new OvButton(engine, OvButton::Kind::filled, markdown ? QStringLiteral("复制 Markdown") : QStringLiteral("复制纯文本"));
  copy->setObjectName(QStringLiteral("note_export_copy"));
  copy->setColors(accent, QColor(Qt::white));
  copy->setIcon(ovIconPixmap(OvIconSource(QStringLiteral("content_copy")), 16, QColor(Qt::white)));
  column->addWidget(copy);

  OvModalDialog* dialog = showNotePanel(engine, context, content);
  const auto& scheme = static_cast<OvWidget*>(dialog->card())->scheme();
  QColor textColor = scheme.onSurface;
  textColor.setAlphaF(0.88);
  area->setStyleSheet(QStringLiteral("QTextEdit { background: %1; color: %2; border: none; border-radius: 12px; padding: 8px; }")
                          .arg(scheme.surfaceContainerHighest.name(QColor::HexArgb), textColor.name(QColor::HexArgb)));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.onSurface.name(QColor::HexArgb)));
  const QPointer<OvModalDialog> guard(dialog);
  close->setOnPressed([guard] {
    if (guard) guard->closeWith(std::nullopt);
  });
  const QPointer<QWidget> feedbackContext(context);
  QObject::connect(copy, &QPushButton::clicked, dialog, [guard, &engine, feedbackContext, text, markdown] {
    if (guard) guard->closeWith(std::nullopt);
    QGuiApplication::clipboard()->setText(text);
    engine.get<AdaptiveOperationFeedback>().show(feedbackContext, markdown ? QStringLiteral("Markdown 已复制")
                                                                           : QStringLiteral("纯文本已复制"),
                                                 AdaptiveOperationFeedbackType::success, 2000);
  });
  return dialog;
}
