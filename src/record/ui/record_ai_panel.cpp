#include "record/ui/record_ai_panel.h"

#include "app/theme/theme_provider.h"
#include "calendar/add_calendar_action.h"
#include "calendar/event/calendar_event.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_spinner.h"
#include "engine/engine.h"
#include "record/ui/record_ui_common.h"
#include "utils/color_ops.h"
#include "utils/text_line_height.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Markdown shown as written: links do nothing and nothing is fetched.
class RecordAiMarkdownView final : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

QPixmap recordAiIconPixmap(const QString& icon, const QColor& color, double tint) {
  QImage img(68, 68, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  paintRecordIconTile(p, QRectF(0, 0, 68, 68), icon, color, 16, 36, tint);
  QPixmap out = QPixmap::fromImage(img);
  out.setDevicePixelRatio(2);
  return out;
}

}  // namespace

CalendarEvent recordAiReminderEvent(const QString& recordName, const DateTime& day) {
  CalendarEventFields f;
  f.title = recordName;
  f.allDay = true;
  f.start = DateTime::local(day.year(), day.month(), day.day(), 9, 0);
  f.end = DateTime::local(day.year(), day.month(), day.day(), 9, 30);
  return CalendarEvent(std::move(f));
}

RecordAiResultPanel::RecordAiResultPanel(Engine& engine, RecordAiActionType action, QString recordName,
                                         std::optional<DateTime> suggestedDate, std::function<void()> onClose,
                                         QWidget* parent)
    : OvWidget(engine, parent),
      _action(action),
      _recordName(std::move(recordName)),
      _suggestedDate(suggestedDate),
      _onClose(std::move(onClose)) {
  const ColorScheme& s = scheme();
  const RecordAiActionConfig& config = recordAiActionConfig(action);
  const QColor color = QColor::fromRgba(config.color);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 18, 16, 16);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(recordAiIconPixmap(QString::fromLatin1(config.icon), color, 0.12));
  header->addWidget(icon);
  auto* title = new QLabel(config.title);
  title->setFont(uiFont(16, 700));
  title->setStyleSheet(QStringLiteral("color:%1").arg(colorops::css(s.onSurface)));
  header->addWidget(title, 1);
  _spinner = new OvSpinner(18, color);
  _spinner->setObjectName(QStringLiteral("recordAiStreamingSpinner"));
  header->addWidget(_spinner);
  header->addWidget(OvAppBarActionButton::icon(
      engine, OvIcon::close,
      [this] {
        if (_onClose) _onClose();
      },
      QStringLiteral("关闭")));
  column->addLayout(header);
  _status = new QLabel;
  _status->setAlignment(Qt::AlignCenter);
  _status->setFont(uiFont(14));
  column->addWidget(_status, 1);
  _waiting = new OvSpinner(32, s.primary);
  _waiting->setObjectName(QStringLiteral("recordAiWaitingSpinner"));
  column->addWidget(_waiting, 1, Qt::AlignCenter);
  _body = new RecordAiMarkdownView;
  _body->setOpenLinks(false);
  _body->setOpenExternalLinks(false);
  _body->setTextInteractionFlags(Qt::NoTextInteraction);
  _body->setFrameShape(QFrame::NoFrame);
  _body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  styleOvScrollBars(engine, _body);
  _body->setFont(uiFont(14));
  _body->setStyleSheet(QStringLiteral("QTextBrowser{background:transparent;color:%1}").arg(colorops::css(s.onSurface)));
  column->addWidget(_body, 1);
  auto* actions = new QHBoxLayout;
  _copy = new OvButton(engine, OvButton::Kind::tonal, QStringLiteral("复制文本"));
  _copy->setIcon(QIcon(ovIconPixmap(QStringLiteral("content_copy"), 18, s.primary)));
  connect(_copy, &QPushButton::clicked, this, [this] {
    QGuiApplication::clipboard()->setText(_text);
    this->engine().get<AdaptiveOperationFeedback>().show(this, QStringLiteral("已复制到剪贴板"),
                                                         AdaptiveOperationFeedbackType::success, 2000);
  });
  actions->addWidget(_copy);
  _reminder = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("创建提醒"));
  _reminder->setIcon(QIcon(ovIconPixmap(QStringLiteral("event_available"), 18, s.onPrimary)));
  connect(_reminder, &QPushButton::clicked, this, [this] { _createReminderEvent(); });
  actions->addWidget(_reminder);
  actions->addStretch(1);
  column->addLayout(actions);
  // A fast stream re-renders the Markdown at most every 50 ms.
  _renderTimer.setSingleShot(true);
  _renderTimer.setInterval(50);
  connect(&_renderTimer, &QTimer::timeout, this, [this] { render(); });
  refreshState();
}

RecordAiResultPanel::~RecordAiResultPanel() = default;

QTextBrowser* RecordAiResultPanel::bodyView() const { return _body; }

void RecordAiResultPanel::appendChunk(const QString& text) {
  if (_done) return;
  _text += text;
  if (!_renderTimer.isActive()) _renderTimer.start();
  refreshState();
}

void RecordAiResultPanel::finish() {
  if (_done) return;
  _done = true;
  _renderTimer.stop();
  render();
  refreshState();
}

void RecordAiResultPanel::fail(const QString& text) {
  if (_done && _failed) return;
  _done = true;
  _failed = true;
  _failureText = text;
  _renderTimer.stop();
  refreshState();
}

QString RecordAiResultPanel::shownText() const {
  if (_failed) return _status->text();
  if (_text.isEmpty()) return _done ? QString() : _status->text();
  return _body->toPlainText();
}

void RecordAiResultPanel::render() {
  ++_renders;
  _body->setMarkdown(_text);
  // Body text at 1.65 line height; headings of the first three levels at 16, 15 and 14.
  QTextDocument* doc = _body->document();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    QTextCursor cursor(block);
    QTextBlockFormat format = block.blockFormat();
    const int level = format.headingLevel();
    const bool heading = level >= 1 && level <= 3;
    ovSetLineHeight(format, 165, heading ? uiFont(double(17 - level), 700) : doc->defaultFont());
    cursor.setBlockFormat(format);
    if (heading) {
      cursor.movePosition(QTextCursor::StartOfBlock);
      cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      QTextCharFormat heading;
      heading.setFont(uiFont(double(17 - level), 700), QTextCharFormat::FontPropertiesAll);
      heading.setProperty(QTextFormat::FontSizeAdjustment, 0);  // the Markdown reader's own heading scale
      cursor.mergeCharFormat(heading);
    }
  }
  // After the frame, the answer glides to its end (150 ms, ease-out).
  QPointer<QScrollBar> bar(_body->verticalScrollBar());
  QTimer::singleShot(0, this, [this, bar] {
    if (!bar) return;
    glideScrollBarToEnd(bar, engine().get<ThemeProvider>().animationsEnabled() ? 150 : 0,
                        QStringLiteral("recordAiScrollToEnd"));
  });
}

void RecordAiResultPanel::refreshState() {
  const ColorScheme& s = scheme();
  _spinner->setVisible(!_done && !_text.isEmpty());
  const bool waiting = _text.isEmpty() && !_done;
  if (_failed) {
    _status->setText(_failureText.isEmpty() ? QStringLiteral("AI 生成失败，请稍后重试") : _failureText);
    _status->setStyleSheet(QStringLiteral("color:%1").arg(colorops::css(s.error)));
  }
  _status->setVisible(_failed);
  _waiting->setVisible(waiting && !_failed);
  _body->setVisible(!_failed && !waiting);
  _copy->setEnabled(!_text.isEmpty());
  _reminder->setVisible(_action == RecordAiActionType::nextPredict && _done);
}

void RecordAiResultPanel::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    if (auto* dialog = OvModalDialog::of(this)) dialog->closeWith(std::nullopt);
    e->accept();
    return;
  }
  OvWidget::keyPressEvent(e);
}

void RecordAiResultPanel::_createReminderEvent() {
  const DateTime day = _suggestedDate.value_or(DateTime::now(engine().clock()).addSeconds(604800));
  const CalendarEvent event = recordAiReminderEvent(_recordName, day);
  auto& port = engine().get<EventImportPort>();
  if (port.open) port.open(this, {event}, {});
}

RecordAiMenuSheet::RecordAiMenuSheet(Engine& engine, bool hasNumeric, std::function<void(RecordAiActionType)> onSelect,
                                     QWidget* parent)
    : OvWidget(engine, parent), _actions(recordAiMenuActions(hasNumeric)), _onSelect(std::move(onSelect)) {
  const ColorScheme& s = scheme();
  setFixedWidth(340);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(6);
  auto* handle = new QWidget;
  handle->setObjectName(QStringLiteral("recordAiMenuHandle"));
  handle->setFixedSize(36, 4);
  handle->setStyleSheet(QStringLiteral("background:%1;border-radius:2px").arg(colorops::css(colorops::at(s.onSurfaceVariant, 0.4))));
  column->addWidget(handle, 0, Qt::AlignHCenter);
  column->addSpacing(6);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  auto* sparkle = new QLabel;
  sparkle->setObjectName(QStringLiteral("recordAiMenuSparkle"));
  sparkle->setPixmap(ovIconPixmap(QStringLiteral("auto_awesome_outlined"), 20, s.primary));
  head->addWidget(sparkle);
  auto* title = new QLabel(QStringLiteral("小澜助手"));
  title->setFont(uiFont(16, 700));
  title->setStyleSheet(QStringLiteral("color:%1").arg(colorops::css(s.onSurface)));
  head->addWidget(title, 1);
  column->addLayout(head);
  for (RecordAiActionType action : _actions) {
    const RecordAiActionConfig& config = recordAiActionConfig(action);
    auto* row = new QPushButton(config.title + u'\n' + config.subtitle);
    row->setFlat(true);
    row->setIcon(QIcon(recordAiIconPixmap(QString::fromLatin1(config.icon), QColor::fromRgba(config.color), 0.14)));
    row->setIconSize(QSize(34, 34));
    row->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:8px;color:%1;border-radius:10px}"
                                      "QPushButton:hover{background:%2}")
                           .arg(colorops::css(s.onSurface), colorops::css(colorops::at(s.primary, 0.06))));
    connect(row, &QPushButton::clicked, this, [this, action] { choose(action); });
    column->addWidget(row);
  }
}

void RecordAiMenuSheet::choose(RecordAiActionType action) {
  // The sheet closes before the analysis starts.
  const auto select = _onSelect;
  if (auto* dialog = OvModalDialog::of(this)) dialog->closeWith(std::nullopt);
  if (select) select(action);
}
