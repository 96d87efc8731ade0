#include "note/ui/note_assistant_panel.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "ai/service/ai_stream.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_spaced_text.h"
#include "common/ui/ov_spinner.h"
#include "common/ui/ov_widget.h"
#include "note/ui/note_panels.h"
#include "note/ui/note_text_view.h"
#include "note/utils/note_text_document.h"
#include "note/utils/quill_html_converter.h"
#include "utils/color_ops.h"
#include "utils/text_line_height.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

QLabel* iconTile(const NoteAssistant::ActionConfig& config) {
  auto* tile = new QLabel;
  tile->setFixedSize(32, 32);
  tile->setAlignment(Qt::AlignCenter);
  QPixmap icon = ovIconPixmap(OvIconSource(config.icon), 20, config.color);
  if (icon.isNull()) icon = ovIconPixmap(OvIconSource(QStringLiteral("auto_awesome_outlined")), 20, config.color);
  tile->setPixmap(icon);
  QColor tint = config.color;
  tint.setAlphaF(0.12);
  tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(tint.name(QColor::HexArgb)));
  return tile;
}

// The bar that stands after the last character of the arriving answer: 2 × 16,
// fading in and out, 550 ms each way, for as long as it is shown.
class NoteStreamingCursor final : public QWidget {
 public:
  NoteStreamingCursor(const QColor& color, QWidget* parent) : QWidget(parent), _color(color) {
    setObjectName(QStringLiteral("note_assistant_cursor"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(2, 16);
    _blink.setStartValue(0.0);
    _blink.setKeyValueAt(0.5, 1.0);
    _blink.setEndValue(0.0);
    _blink.setDuration(1100);
    _blink.setLoopCount(-1);
    QObject::connect(&_blink, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  }
  // Puts the bar at the end of the text line `caret` marks.
  void follow(const QRect& caret) {
    move(caret.right() + 2, caret.center().y() - height() / 2);
    show();
    raise();
    if (_blink.state() != QAbstractAnimation::Running) _blink.start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_blink.currentValue().toDouble());
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawRoundedRect(QRectF(rect()), 1, 1);
  }
  void hideEvent(QHideEvent*) override { _blink.stop(); }

 private:
  QColor _color;
  QVariantAnimation _blink;
};

// The finished answer in the preview's own type scale, smaller than the
// editor's: body lines 1.6 apart with 6 above each paragraph, headings of 18,
// 16.5 (drawn at 17, whole pixels) and 15 px at weights 800, 700 and 700 with
// lines 1.3 apart and 8, 6 and 4 above, list items 3 below (3 above the list).
void applyPreviewStyles(QTextDocument& document) {
  document.setDocumentMargin(14);
  static constexpr int headingPixels[] = {18, 17, 15};
  static constexpr int headingWeights[] = {NoteTextDocument::boldWeight, QFont::Bold, QFont::Bold};
  static constexpr int headingTop[] = {8, 6, 4};
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const int level = block.blockFormat().headingLevel();
    const bool heading = level >= 1 && level <= 3;
    const QTextList* list = block.textList();
    QTextBlockFormat format;
    QFont lineFont = document.defaultFont();
    if (heading) lineFont.setPixelSize(headingPixels[level - 1]);
    ovSetLineHeight(format, heading ? 130 : 160, lineFont);
    format.setTopMargin(heading ? headingTop[level - 1] : list ? (list->itemNumber(block) == 0 ? 3 : 0) : 6);
    format.setBottomMargin(list ? 3 : 0);
    cursor.setPosition(block.position());
    cursor.mergeBlockFormat(format);
    if (!heading) continue;
    QTextCharFormat look;
    look.setProperty(QTextFormat::FontPixelSize, headingPixels[level - 1]);
    look.setFontWeight(headingWeights[level - 1]);
    cursor.setPosition(block.position());
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(look);
  }
  cursor.endEditBlock();
}

}  // namespace

OvModalDialog* showNoteAssistantMenu(Engine& engine, QWidget* context, std::function<void(NoteAssistant::Action)> chosen) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("note_assistant_menu"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  auto* heading = new QHBoxLayout;
  auto* spark = new QLabel;
  spark->setObjectName(QStringLiteral("note_assistant_menu_mark"));
  heading->addWidget(spark);
  auto* title = new QLabel(QStringLiteral("小澜助手"));
  QFont bold = title->font();
  bold.setPixelSize(16);
  bold.setWeight(QFont::Bold);
  title->setFont(bold);
  heading->addWidget(title, 1);
  column->addLayout(heading);
  auto shared = std::make_shared<std::function<void(NoteAssistant::Action)>>(std::move(chosen));
  QList<std::pair<QPushButton*, NoteAssistant::Action>> entries;
  for (const auto& config : NoteAssistant::actions()) {
    auto* entry = new QPushButton;
    entry->setObjectName(QStringLiteral("note_assistant_") + config.key);
    entry->setFlat(true);
    entry->setCursor(Qt::PointingHandCursor);
    entry->setAccessibleName(config.label);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(8, 6, 8, 6);
    row->addWidget(iconTile(config));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* label = new QLabel(config.label);
    QFont labelFont = label->font();
    labelFont.setPixelSize(14);
    labelFont.setWeight(QFont::DemiBold);
    label->setFont(labelFont);
    auto* subtitle = new QLabel(config.subtitle);
    subtitle->setObjectName(QStringLiteral("note_assistant_subtitle"));
    QFont small = subtitle->font();
    small.setPixelSize(12);
    subtitle->setFont(small);
    texts->addWidget(label);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    entry->setMinimumHeight(52);
    column->addWidget(entry);
    entries.append({entry, config.type});
  }
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  column->addWidget(cancel, 0, Qt::AlignRight);
  OvModalDialog* dialog = showNotePanel(engine, context, content, 320, 420);
  const auto& scheme = static_cast<OvWidget*>(dialog->card())->scheme();
  spark->setPixmap(ovIconPixmap(OvIconSource(QStringLiteral("auto_awesome_outlined")), 22, scheme.primary));
  QColor muted = scheme.onSurface;
  muted.setAlphaF(0.55);
  content->setStyleSheet(QStringLiteral("QLabel { color: %1; } QLabel#note_assistant_subtitle { color: %2; }")
                             .arg(scheme.onSurface.name(QColor::HexArgb), muted.name(QColor::HexArgb)));
  const QPointer<OvModalDialog> guard(dialog);
  QObject::connect(cancel, &QPushButton::clicked, dialog, [guard] {
    if (guard) guard->closeWith(std::nullopt);
  });
  for (const auto& [entry, action] : entries) {
    QObject::connect(entry, &QPushButton::clicked, dialog, [guard, shared, action = action] {
      if (guard) guard->closeWith(std::nullopt);
      if (*shared) (*shared)(action);
    });
  }
  return dialog;
}

OvModalDialog* showNoteAssistantResult(Engine& engine, QWidget* context, const NoteAssistant::ActionConfig& config,
                                       AIStream* stream, NoteAssistantPanelHooks hooks) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("note_assistant_result"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* heading = new QHBoxLayout;
  heading->addWidget(iconTile(config));
  auto* title = new QLabel(config.title);
  QFont bold = title->font();
  bold.setPixelSize(16);
  bold.setWeight(QFont::Bold);
  title->setFont(bold);
  heading->addWidget(title, 1);
  // A small ring while the answer is arriving.
  auto* progress = new OvSpinner(16, config.color);
  progress->setObjectName(QStringLiteral("note_assistant_progress"));
  progress->hide();
  heading->addWidget(progress);
  auto* close = OvAppBarActionButton::icon(engine, OvIcon::close, {}, QStringLiteral("关闭"));
  heading->addWidget(close);
  column->addLayout(heading);

  // One box: a ring while nothing came yet, then the live text with its cursor
  // and at the end the preview, or the failure.
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("note_assistant_box"));
  auto* pages = new QStackedLayout(box);
  auto* waiting = new QWidget;
  auto* waitingColumn = new QVBoxLayout(waiting);
  auto* ring = new OvSpinner(24, config.color);
  ring->setObjectName(QStringLiteral("note_assistant_waiting"));
  waitingColumn->addWidget(ring, 0, Qt::AlignCenter);
  pages->addWidget(waiting);
  auto* body = new NoteTextView;
  styleOvScrollBars(engine, body);
  body->setObjectName(QStringLiteral("note_assistant_body"));
  body->setReadOnly(true);
  pages->addWidget(body);
  auto* failure = new QWidget;
  failure->setObjectName(QStringLiteral("note_assistant_failure"));
  auto* failureColumn = new QVBoxLayout(failure);
  failureColumn->setContentsMargins(16, 16, 16, 16);
  failureColumn->addStretch(1);
  auto* failureIcon = new QLabel;
  failureIcon->setAlignment(Qt::AlignCenter);
  failureColumn->addWidget(failureIcon);
  auto* failureTitle = new QLabel(QStringLiteral("处理失败"));
  failureTitle->setObjectName(QStringLiteral("note_assistant_failure_title"));
  failureTitle->setAlignment(Qt::AlignCenter);
  QFont failureFont = failureTitle->font();
  failureFont.setPixelSize(15);
  failureFont.setWeight(QFont::DemiBold);
  failureTitle->setFont(failureFont);
  failureColumn->addWidget(failureTitle);
  auto* failureText = new QLabel;
  failureText->setObjectName(QStringLiteral("note_assistant_failure_text"));
  failureText->setAlignment(Qt::AlignCenter);
  failureText->setWordWrap(true);
  failureText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  failureColumn->addWidget(failureText);
  failureColumn->addStretch(1);
  pages->addWidget(failure);
  column->addWidget(box, 1);
  auto* buttons = new QHBoxLayout;
  auto* copy = new OvButton(engine, OvButton::Kind::outlined, QStringLiteral("复制文本"));
  copy->setObjectName(QStringLiteral("note_assistant_copy"));
  auto* replace = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("替换原文"));
  replace->setObjectName(QStringLiteral("note_assistant_replace"));
  copy->setEnabled(false);
  replace->setEnabled(false);
  buttons->addWidget(copy, 1);
  buttons->addWidget(replace, 1);
  column->addLayout(buttons);

  OvModalDialog* dialog = showNotePanel(engine, context, content);
  const auto& scheme = static_cast<OvWidget*>(dialog->card())->scheme();
  box->setStyleSheet(QStringLiteral("#note_assistant_box { background: %1; border-radius: 12px; }")
                         .arg(scheme.surfaceContainerHighest.name(QColor::HexArgb)));
  box->setAttribute(Qt::WA_StyledBackground);
  // Its text at 92 % of the on-surface colour, 14 px.
  body->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; border: none; }")
                          .arg(colorops::css(colorops::at(scheme.onSurface, 0.92))));
  QFont bodyFont = body->font();
  bodyFont.setPixelSize(14);
  body->document()->setDefaultFont(bodyFont);
  body->document()->setDocumentMargin(14);
  title->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.onSurface.name(QColor::HexArgb)));
  failureIcon->setPixmap(ovIconPixmap(OvIconSource(QStringLiteral("error")), 32, scheme.error));
  failureTitle->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.error.name(QColor::HexArgb)));
  failureText->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.onSurfaceVariant.name(QColor::HexArgb)));
  body->setLinkColor(scheme.primary);
  copy->setIcon(materialQIcon(QStringLiteral("content_copy"), 18, scheme.primary));
  replace->setIcon(materialQIcon(QStringLiteral("swap_horiz"), 18, scheme.onPrimary));
  auto* cursor = new NoteStreamingCursor(scheme.primary, body->viewport());
  cursor->hide();

  // The panel's state lives with the dialog.
  struct Run {
    QString buffer;
    QString result;
    bool streaming = true;
    bool failed = false;
  };
  auto run = std::make_shared<Run>();
  auto sharedHooks = std::make_shared<NoteAssistantPanelHooks>(std::move(hooks));
  const QPointer<OvModalDialog> guard(dialog);
  close->setOnPressed([guard] {
    if (guard) guard->closeWith(std::nullopt);
  });
  QObject::connect(dialog, &QDialog::finished, dialog, [sharedHooks] {
    if (sharedHooks->closed) std::exchange(sharedHooks->closed, {})();
  });
  QObject::connect(dialog, &QObject::destroyed, [sharedHooks] {
    if (sharedHooks->closed) std::exchange(sharedHooks->closed, {})();
  });
  QObject::connect(copy, &QPushButton::clicked, dialog, [run, sharedHooks] {
    if (!run->result.isEmpty() && sharedHooks->copy) sharedHooks->copy(run->result);
  });
  QObject::connect(replace, &QPushButton::clicked, dialog, [run, sharedHooks, guard] {
    const QString result = run->result;
    if (guard) guard->closeWith(std::nullopt);
    if (!result.isEmpty() && sharedHooks->replace) sharedHooks->replace(result);
  });
  const auto fail = [pages, failure, failureText, progress, cursor, copy, replace, run](const QString& text) {
    run->streaming = false;
    run->failed = true;
    progress->hide();
    cursor->hide();
    failureText->setText(text);
    pages->setCurrentWidget(failure);
    copy->setEnabled(false);
    replace->setEnabled(true);  // replace then only closes the panel
  };
  const int glideMs = static_cast<OvWidget*>(dialog->card())->animationMs(80);
  stream->listen(dialog, {[pages, body, progress, cursor, run, glideMs](const QString& chunk) {
                            run->buffer += chunk;
                            const QString shown = NoteAssistant::stripHtml(run->buffer);
                            ovSetSpacedPlainText(body, shown, 155);  // the live answer: lines 1.55 apart
                            if (shown.isEmpty()) return;
                            pages->setCurrentWidget(body);
                            progress->show();
                            // After the frame, the text glides to its end and the cursor follows its last character.
                            QTimer::singleShot(0, body, [body, cursor, glideMs] {
                              QScrollBar* bar = body->verticalScrollBar();
                              if (bar->maximum() > 0 && bar->value() != bar->maximum()) {
                                if (glideMs <= 0) {
                                  bar->setValue(bar->maximum());
                                } else {
                                  auto* glide = new QPropertyAnimation(bar, "value", body);
                                  glide->setDuration(glideMs);
                                  glide->setEasingCurve(QEasingCurve::OutCubic);
                                  glide->setEndValue(bar->maximum());
                                  glide->start(QAbstractAnimation::DeleteWhenStopped);
                                }
                              }
                              QTextCursor end(body->document());
                              end.movePosition(QTextCursor::End);
                              cursor->follow(body->cursorRect(end));
                            });
                          },
                          [fail](const AiError& error) { fail(error.text()); },
                          [pages, body, progress, cursor, copy, replace, run, fail] {
                            if (run->failed) return;
                            const QString html = NoteAssistant::normalizeAnswer(run->buffer);
                            if (html.isEmpty()) return fail(QStringLiteral("未生成有效内容，请稍后再试"));
                            run->result = html;
                            run->streaming = false;
                            progress->hide();
                            cursor->hide();
                            QTextDocument* preview = body->document();
                            NoteTextDocument::load(*preview, QuillHtmlConverter::htmlToDelta(html));
                            applyPreviewStyles(*preview);
                            pages->setCurrentWidget(body);
                            copy->setEnabled(true);
                            replace->setEnabled(true);
                          }});
  return dialog;
}
