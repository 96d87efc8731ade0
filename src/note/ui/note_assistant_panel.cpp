#include "note/ui/note_assistant_panel.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "ai/service/ai_stream.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_widget.h"
#include "note/ui/note_panels.h"
#include "note/ui/note_text_view.h"
#include "note/utils/note_text_document.h"
#include "note/utils/quill_html_converter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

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

}  // namespace

OvModalDialog* showNoteAssistantMenu(Engine& engine, QWidget* context, std::function<void(NoteAssistant::Action)> chosen) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("note_assistant_menu"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  auto* heading = new QHBoxLayout;
  auto* spark = new QLabel;
  spark->setPixmap(ovIconPixmap(OvIconSource(QStringLiteral("auto_awesome_outlined")), 22, QColor(0x21, 0x96, 0xF3)));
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
  auto* progress = new QLabel(QStringLiteral("…"));
  progress->setObjectName(QStringLiteral("note_assistant_progress"));
  heading->addWidget(progress);
  auto* close = OvAppBarActionButton::icon(engine, OvIcon::close, {}, QStringLiteral("关闭"));
  heading->addWidget(close);
  column->addLayout(heading);

  // One area for the live text, the failure and the preview.
  auto* body = new NoteTextView;
  styleOvScrollBars(engine, body);
  body->setObjectName(QStringLiteral("note_assistant_body"));
  body->setReadOnly(true);
  body->setPlaceholderText(QStringLiteral("小澜正在处理..."));
  column->addWidget(body, 1);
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
  body->setStyleSheet(QStringLiteral("QTextEdit { background: %1; color: %2; border: none; border-radius: 12px; padding: 10px; }")
                          .arg(scheme.surfaceContainerHighest.name(QColor::HexArgb), scheme.onSurface.name(QColor::HexArgb)));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.onSurface.name(QColor::HexArgb)));
  body->setLinkColor(scheme.primary);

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
  const auto fail = [body, progress, copy, replace, run](const QString& text) {
    run->streaming = false;
    run->failed = true;
    progress->clear();
    body->setHtml(QStringLiteral("<p style=\"color:#d32f2f\"><b>处理失败</b></p><p>") + text.toHtmlEscaped() + QStringLiteral("</p>"));
    copy->setEnabled(false);
    replace->setEnabled(true);  // replace then only closes the panel
  };
  stream->listen(dialog, {[body, run](const QString& chunk) {
                            run->buffer += chunk;
                            body->setPlainText(NoteAssistant::stripHtml(run->buffer));
                            body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
                          },
                          [fail](const AiError& error) { fail(error.text()); },
                          [body, progress, copy, replace, run, fail] {
                            if (run->failed) return;
                            const QString html = NoteAssistant::normalizeAnswer(run->buffer);
                            if (html.isEmpty()) return fail(QStringLiteral("未生成有效内容，请稍后再试"));
                            run->result = html;
                            run->streaming = false;
                            progress->clear();
                            QTextDocument* preview = body->document();
                            NoteTextDocument::load(*preview, QuillHtmlConverter::htmlToDelta(html));
                            copy->setEnabled(true);
                            replace->setEnabled(true);
                          }});
  return dialog;
}
