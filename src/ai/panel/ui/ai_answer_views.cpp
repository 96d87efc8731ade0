#include "ai/panel/ui/ai_answer_views.h"

#include "ai/entry/ai_floating_button.h"
#include "ai/panel/ai_feedback_mail.h"
#include "ai/panel/ai_markdown_document.h"
#include "ai/panel/ai_markdown_split.h"
#include "ai/panel/ai_nav_pages.h"
#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ui/ai_chart_widget.h"
#include "ai/panel/ui/cards/ai_card_kit.h"
#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSysInfo>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The corners of a link's dialog.
constexpr double kAiDialogRadius = 16;

QString aiAnswerText(const char* s) { return QString::fromUtf8(s); }

AiMarkdownStyle aiAnswerStyle(Engine& engine) {
  auto& themes = engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  AiMarkdownStyle style;
  style.families = themes.font(13).families();
  style.text = colorops::at(s.onSurface, 0.85);
  style.tint = s.surfaceVariant.isValid() ? s.surfaceVariant : s.surface;
  style.outline = s.outline;
  style.primary = s.primary;
  return style;
}

}  // namespace

// ---- Markdown body ------------------------------------------------------------------------

AiMarkdownBody::AiMarkdownBody(Engine& engine, const QString& markdown, int width, QWidget* parent)
    : QTextEdit(parent) {
  setObjectName(QStringLiteral("ai_markdown"));
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The text wraps at the width the body is measured at, which is the width it
  // is placed at: the edit never lays the document out at a width of its own.
  setLineWrapMode(QTextEdit::FixedPixelWidth);
  setLineWrapColumnOrWidth(std::max(1, width));
  setFocusPolicy(Qt::ClickFocus);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
  const AiMarkdownStyle style = aiAnswerStyle(engine);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Text, style.text);  // list bullets and numbers take it
  setPalette(palette);
  // Filled before the edit holds it: a document on screen would lay out at every insertion.
  auto* doc = new QTextDocument(this);
  fillAiMarkdownDocument(*doc, markdown, style);
  // No page yet: the layout the edit makes for the document waits for the
  // wrap width the edit then gives it, instead of laying out at no width first.
  doc->setPageSize(QSizeF(0, 0));
  setDocument(doc);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int AiMarkdownBody::measure(int width) const {
  if (width <= 0) width = lineWrapColumnOrWidth();
  if (width != _measuredWidth) {
    // A new wrap width lays the document out again; at the same one only the
    // rest of the edit's lazy layout is left to do.
    if (lineWrapColumnOrWidth() != width) const_cast<AiMarkdownBody*>(this)->setLineWrapColumnOrWidth(width);
    _measuredWidth = width;
    _measuredHeight = int(std::ceil(document()->size().height()));
  }
  return _measuredHeight;
}

int AiMarkdownBody::naturalWidth(int maxWidth) const {
  (void)measure(maxWidth);  // lays the document out at that width
  return std::min(maxWidth, int(std::ceil(document()->idealWidth())) + 2);
}

int AiMarkdownBody::heightForWidth(int width) const {
  if (document()->isEmpty()) return 0;  // a blank stretch between blocks takes no room
  return measure(width);
}

QSize AiMarkdownBody::sizeHint() const {
  const int w = _measuredWidth > 0 ? _measuredWidth : lineWrapColumnOrWidth();
  return {w, heightForWidth(w)};
}

void AiMarkdownBody::resizeEvent(QResizeEvent* event) {
  (void)measure(viewport()->width());
  // The document stands at the viewport's width now: told the width is the
  // same, the edit only fits its scroll bars instead of laying it out again.
  QResizeEvent sameWidth(event->size(), QSize(event->size().width(), event->oldSize().height()));
  QTextEdit::resizeEvent(&sameWidth);
  verticalScrollBar()->setValue(0);
}

void AiMarkdownBody::wheelEvent(QWheelEvent* event) { event->ignore(); }

// ---- Answer column ------------------------------------------------------------------------

AiAnswerView::AiAnswerView(Engine& engine, const AIChatMessagePtr& message, int width, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ai_answer"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  const Json extra = message->extra.is_object() ? message->extra : Json::object();
  QString markdown = json::getString(extra, "markdownData");
  QList<AiAnswerPiece> pieces;
  switch (message->type) {
    case MessageType::markdownMermaid: pieces = aiMarkdownWithCharts(markdown); break;
    case MessageType::markdownSuggest:
      pieces = aiMarkdownWithSuggestions(markdown, extra.value("userDataMap", Json::object()));
      break;
    default:
      // A streamed answer shows its text before the Markdown is stored.
      if (markdown.isEmpty()) markdown = message->text;
      pieces << AiAnswerPiece::body(markdown);
      break;
  }
  auto& themes = engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  for (const AiAnswerPiece& piece : pieces) {
    switch (piece.kind) {
      case AiAnswerPiece::Kind::markdown: col->addWidget(new AiMarkdownBody(engine, piece.markdown, width, this)); break;
      case AiAnswerPiece::Kind::chart:
        col->addWidget(new AiChartWidget(engine, piece.chart, this));
        _fullWidth = true;
        break;
      case AiAnswerPiece::Kind::button: {
        auto* button = new QPushButton(aiAnswerText("应用建议"), this);
        button->setObjectName(QStringLiteral("ai_apply_suggestion"));
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(themes.font(12, 500));
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                             " padding: 4px 8px; border-radius: 8px; }"
                                             "QPushButton:hover { background: %2; }")
                                  .arg(s.primary.name(), colorops::at(s.primary, 0.08).name(QColor::HexArgb)));
        connect(button, &QPushButton::clicked, this, [&engine, piece] {
          engine.get<AiPanelSession>().applySuggestion(piece.suggestion, piece.eventIds, piece.action);
        });
        col->addWidget(button, 0, Qt::AlignLeft);
        break;
      }
    }
  }
}

int AiAnswerView::naturalWidth(int maxWidth) const {
  if (_fullWidth) return maxWidth;
  int w = 0;
  for (QObject* child : children()) {
    if (auto* body = qobject_cast<AiMarkdownBody*>(child)) w = std::max(w, body->naturalWidth(maxWidth));
    else if (auto* button = qobject_cast<QPushButton*>(child)) w = std::max(w, button->sizeHint().width());
  }
  return std::clamp(w, 1, maxWidth);
}

int AiAnswerView::heightForWidth(int width) const { return AiCardKit::layoutHeightForWidth(layout(), width); }

// ---- Navigation ---------------------------------------------------------------------------

AiNavLinkButton::AiNavLinkButton(Engine& engine, const QString& label, QWidget* parent) : QPushButton(label, parent) {
  setObjectName(QStringLiteral("ai_nav_link"));
  auto& themes = engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  setCursor(Qt::PointingHandCursor);
  setFont(themes.font(13, 600));
  setIcon(materialQIcon(QStringLiteral("arrow_forward"), 16, s.primary));
  setIconSize(QSize(16, 16));
  setMinimumHeight(44);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 18px;"
                               " padding: 0 16px; }"
                               "QPushButton:hover { background: %4; }")
                    .arg(s.primary.name(), colorops::at(s.primary, 0.05).name(QColor::HexArgb),
                         colorops::at(s.primary, 0.22).name(QColor::HexArgb),
                         colorops::at(s.primary, 0.10).name(QColor::HexArgb)));
}

AiDialogNavHost::AiDialogNavHost(Engine& engine, QWidget* page, QSize size, QWidget* parent)
    : QWidget(parent), _engine(engine), _size(size) {
  setObjectName(QStringLiteral("ai_nav_host"));
  setFixedSize(size);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new OvNavigator(page, this));
  // The page inside would paint square corners over the rounded box.
  ovpaint::clipToRoundedCorners(this, kAiDialogRadius);
}

bool AiDialogNavHost::focusNextPrevChild(bool next) {
  // The focus chain of the box's own controls; at either end the focus stays put.
  QList<QWidget*> chain;
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
    if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) chain << w;
  if (chain.isEmpty()) return true;
  const qsizetype at = chain.indexOf(QApplication::focusWidget());
  if (at < 0) {
    (next ? chain.first() : chain.last())->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  const qsizetype to = next ? std::min(at + 1, chain.size() - 1) : std::max<qsizetype>(at - 1, 0);
  chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void AiDialogNavHost::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kAiDialogRadius, kAiDialogRadius);
  p.fillPath(path, OvPanelColors::embeddedWorkspace(_engine.get<ThemeProvider>().scheme()));
}

OvModalDialog* openAiNavDestination(Engine& engine, QWidget* context, const Json& extra) {
  const AiNavTarget target = resolveAiNavTarget(extra, DateTime::now(engine.clock()));
  auto& pages = engine.get<AiNavPages>();
  if (!pages.screenFor) return nullptr;
  if (target.fullPage()) {
    // Only while the panel is still shown.
    if (!context || !context->isVisible() || !pages.pushFullPage) return nullptr;
    if (QWidget* page = pages.screenFor(target)) pages.pushFullPage(page);
    return nullptr;
  }
  QWidget* page = pages.screenFor(target);
  if (!page) return nullptr;
  // The panel is a popup, which closes as soon as a modal dialog shows: the
  // dialog stands over the app's window, and the panel comes back when the
  // dialog closes.
  const bool fromPanel = context && OvModalDialog::ownerWindow(context) != context->window();
  auto* host = new AiDialogNavHost(engine, page, target.dialogSize);
  auto* dialog = new OvModalDialog(engine, context, host, [&engine, fromPanel](const std::optional<QVariant>&) {
    if (fromPanel) engine.get<AiFloatingButton>().showAIPopover();
  });
  dialog->setObjectName(QStringLiteral("ai_nav_dialog"));
  dialog->setCardBounds(QMargins(16, 16, 16, 16), target.dialogSize);
  dialog->open();
  return dialog;
}

bool openAiFeedbackMail(Engine& engine, QWidget* context, const std::function<bool(const QUrl&)>& opener) {
  const QString version = QCoreApplication::applicationVersion().trimmed();
  const AiFeedbackMail mail =
      aiFeedbackMail(aiFeedbackAddress(), version, QSysInfo::prettyProductName(), DateTime::now(engine.clock()));
  const QUrl url = mail.url();
  const bool opened = url.isValid() && (opener ? opener(url) : QDesktopServices::openUrl(url));
  if (opened) return true;
  QGuiApplication::clipboard()->setText(mail.address);
  AiCardKit::toast(engine, context, aiAnswerText("未找到邮件客户端，已复制邮箱 ") + mail.address);
  return false;
}
