#include "ai/panel/ui/ai_planner_popover.h"

#include "ai/service/ai_error.h"
#include "ai/panel/ai_nav_pages.h"
#include "ai/panel/ai_welcome_examples.h"
#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ui/ai_answer_views.h"
#include "ai/panel/ui/ai_message_list_view.h"
#include "ai/panel/ui/ai_message_row.h"
#include "ai/panel/ui/ai_pending_images.h"
#include "ai/panel/ui/ai_side_scroller.h"
#include "ai/panel/ui/voice_record_dialog.h"
#include "app/theme/theme_provider.h"
#include "calendar/holiday/holiday_manager.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

AiWelcomeExamples aiPanelWelcomeExamples(Engine& engine) {
  auto& holidays = engine.get<HolidayManager>();
  return AiWelcomeExamples::forHolidays(
      holidays.getAllEnable(),
      [&holidays](const HolidayItem& item, int year) { return holidays.calculateHolidayDate(item, year); },
      DateTime::now(engine.clock()));
}

}  // namespace

AIPlannerPopover::AIPlannerPopover(Engine& engine, QWidget* parent)
    : QWidget(parent), _engine(engine), _session(engine.get<AiPanelSession>()), _offers(engine, this) {
  setObjectName(QStringLiteral("ai_planner_popover"));
  qInfo("AIPlannerPopover initState called");
  auto& themes = engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 12, 0, 12);
  col->setSpacing(8);

  _faces = new QStackedWidget(this);
  _faces->addWidget(_buildWelcome());
  auto* conversation = new QWidget(_faces);
  auto* convCol = new QVBoxLayout(conversation);
  convCol->setContentsMargins(0, 0, 0, 0);
  convCol->setSpacing(0);
  convCol->addWidget(_buildHeader());
  auto* divider = new QFrame(conversation);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: %1;").arg(s.outlineVariant.name()));
  convCol->addWidget(divider);
  convCol->addSpacing(16);
  _list = new AiMessageListView(
      [this](const AIChatMessagePtr& message, int width, QWidget* rowParent) -> QWidget* {
        return new AiMessageRow(_engine, message, width, {.retry = [this] { _session.retryLastSubmit(); }},
                                rowParent);
      },
      conversation);
  _list->setObjectName(QStringLiteral("ai_message_list"));
  styleOvScrollBars(engine, _list);
  auto* listHolder = new QHBoxLayout;
  listHolder->setContentsMargins(16, 0, 16, 0);
  listHolder->addWidget(_list);
  convCol->addLayout(listHolder, 1);
  _faces->addWidget(conversation);
  col->addWidget(_faces, 1);

  _chips = _buildQuickChips();
  col->addWidget(_chips);

  _pending = new AiPendingImageStrip(engine, this);
  col->addWidget(_pending);

  _bar = new InputBarWidget(engine, this);
  auto* barHolder = new QWidget(this);
  auto* holderRow = new QHBoxLayout(barHolder);
  holderRow->setContentsMargins(12, 0, 12, 0);
  holderRow->addWidget(_bar);
  if (!_session.serviceConfigured()) {
    auto* line = new QLabel(AiError::notConfiguredText(), this);
    line->setObjectName(QStringLiteral("ai_not_configured"));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setFont(themes.font(12));
    line->setStyleSheet(QStringLiteral("color: %1; padding: 0 16px;").arg(s.onSurfaceVariant.name()));
    col->addWidget(line);
    _bar->setEnabled(false);
  }
  col->addWidget(barHolder);

  connect(&_session, &AiPanelSession::voiceInputRequested, this, &AIPlannerPopover::showVoiceDialog);
  connect(&_session.memory(), &AIChatMemory::messagesChanged, this, &AIPlannerPopover::_showMessages);
  connect(&_session, &AiPanelSession::scrollToEndRequested, _list, &AiMessageListView::animateToBottom);

  _showMessages();
  _list->scrollToBottom();
  _list->animateToBottom();  // once the panel is on screen: rows measured then settle the end
  input()->setFocus();
  // Presses reach the message area's rows, cards and texts first: they are seen on their way.
  qApp->installEventFilter(this);
  // Once the panel shows: the clipboard's picture or text, when the settings ask for it.
  QTimer::singleShot(0, this, [this] { _offers.checkClipboardContent(); });
}

AIPlannerPopover::~AIPlannerPopover() {
  qApp->removeEventFilter(this);
  qInfo("AIPlannerPopover dispose called");
  _session.dropPendingImages();  // unsent pictures go with the panel
}

void AIPlannerPopover::showVoiceDialog() {
  if (_voiceDialog) return;
  _voiceDialog = VoiceRecordDialog::open(_engine, this);
}

void AIPlannerPopover::_showMessages() {
  const auto& messages = _session.memory().messages();
  const bool welcome = messages.isEmpty();
  _faces->setCurrentIndex(welcome ? 0 : 1);
  _chips->setVisible(welcome);
  _list->setMessages(messages);
}

bool AIPlannerPopover::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
    auto* target = static_cast<QWidget*>(watched);
    // (A capability card of the welcome face gives it back when it is tapped.)
    if ((target == _faces || _faces->isAncestorOf(target)) && input()->hasFocus()) input()->clearFocus();
  }
  return QWidget::eventFilter(watched, event);
}

bool AIPlannerPopover::isRecording() const { return _voiceDialog && _voiceDialog->isVisible(); }

QWidget* AIPlannerPopover::_buildHeader() {
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 0, 10, 12);
  row->setSpacing(0);
  // The logo is decoration: it has no name of its own for a screen reader.
  auto* logo = new QLabel(header);
  logo->setObjectName(QStringLiteral("ai_header_logo"));
  logo->setFixedSize(36, 36);
  QPixmap picture(QStringLiteral(":/assets/images/logo_transparent.png"));
  const qreal dpr = std::max(2.0, header->devicePixelRatioF());
  picture = picture.scaled(QSize(36, 36) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  picture.setDevicePixelRatio(dpr);
  logo->setPixmap(picture);
  row->addWidget(logo, 0, Qt::AlignVCenter);
  row->addSpacing(12);
  auto* words = new QVBoxLayout;
  words->setContentsMargins(0, 0, 0, 0);
  words->setSpacing(4);
  auto* title = new QLabel(QStringLiteral("嗨，我是小澜"), header);
  title->setObjectName(QStringLiteral("ai_header_title"));
  title->setFont(themes.font(16, 600));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurface.name()));
  words->addWidget(title);
  auto* note = new QLabel(QStringLiteral("内容由 AI 生成"), header);
  note->setObjectName(QStringLiteral("ai_header_note"));
  note->setFont(themes.font(11));
  note->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurfaceVariant.name()));
  words->addWidget(note);
  row->addLayout(words, 1);
  // Round icon buttons: a 20-point icon in 40, named by their tool tips.
  OvAppBarActionButton::Options round;
  round.buttonSize = 40;
  round.iconSize = 20;
  round.foregroundColor = s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
  auto* report = OvAppBarActionButton::icon(
      _engine, OvIconSource(QStringLiteral("flag_outlined")), [this] { openAiFeedbackMail(_engine, this); },
      QStringLiteral("反馈不当内容"), round, header);
  report->setObjectName(QStringLiteral("ai_report"));
  row->addWidget(report);
  auto* clear = OvAppBarActionButton::icon(
      _engine, OvIconSource(QStringLiteral("delete_outline")), [this] { _session.clearChat(); },
      QStringLiteral("清空对话"), round, header);
  clear->setObjectName(QStringLiteral("ai_clear_chat"));
  row->addWidget(clear);
  return header;
}

QWidget* AIPlannerPopover::_buildWelcome() {
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  const AiWelcomeExamples examples = aiPanelWelcomeExamples(_engine);
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("ai_welcome"));
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(16, 4, 0, 8);
  col->setSpacing(0);

  auto* greeting = new QHBoxLayout;
  greeting->setContentsMargins(0, 0, 16, 0);
  // The app's logo, 42 × 42 with rounded corners.
  auto* logo = new QLabel(page);
  logo->setObjectName(QStringLiteral("ai_welcome_logo"));
  logo->setFixedSize(42, 42);
  {
    const qreal dpr = std::max(2.0, page->devicePixelRatioF());
    const QPixmap picture = QPixmap(QStringLiteral(":/assets/images/logo_transparent.png"))
                                .scaled(QSize(42, 42) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap rounded(QSize(42, 42) * dpr);
    rounded.fill(Qt::transparent);
    QPainter p(&rounded);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(rounded.size())), 10 * dpr, 10 * dpr);
    p.setClipPath(clip);
    p.drawPixmap(QPointF((rounded.width() - picture.width()) / 2.0, (rounded.height() - picture.height()) / 2.0), picture);
    p.end();
    rounded.setDevicePixelRatio(dpr);
    logo->setPixmap(rounded);
  }
  greeting->addWidget(logo);
  greeting->addSpacing(10);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = new QLabel(QStringLiteral("嗨！我是小澜 👋"), page);
  title->setFont(themes.font(17, 700));
  title->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurface.name()));
  auto* subtitle = new QLabel(QStringLiteral("你的贴心日历小助手，有什么需要尽管说～"), page);
  subtitle->setFont(themes.font(12));
  subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurfaceVariant.name()));
  texts->addWidget(title);
  texts->addWidget(subtitle);
  greeting->addLayout(texts, 1);
  // On the desktop, the assistant's settings at the row's end.
  if (_engine.get<AiNavPages>().openAssistantSettings) {
    auto* settings = new QToolButton(page);
    settings->setObjectName(QStringLiteral("ai_welcome_settings"));
    settings->setIcon(materialQIcon(QStringLiteral("settings_outlined"), 20, s.onSurfaceVariant));
    settings->setToolTip(QStringLiteral("智能设置"));
    settings->setAccessibleName(QStringLiteral("智能设置"));
    settings->setAutoRaise(true);
    settings->setCursor(Qt::PointingHandCursor);
    settings->setFixedSize(36, 36);
    settings->setIconSize(QSize(20, 20));
    connect(settings, &QToolButton::clicked, this, [this] {
      if (const auto open = _engine.get<AiNavPages>().openAssistantSettings) open();
    });
    greeting->addWidget(settings, 0, Qt::AlignVCenter);
  }
  col->addLayout(greeting);
  col->addSpacing(14);

  // Four rows of seven cards that scroll sideways together.
  auto* grid = new QWidget;
  auto* cards = new QGridLayout(grid);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setHorizontalSpacing(8);
  cards->setVerticalSpacing(10);
  const auto list = examples.capabilityCards();
  for (qsizetype i = 0; i < list.size(); ++i) {
    const auto& card = list[i];
    auto* tile = new QPushButton(grid);
    tile->setObjectName(QStringLiteral("ai_capability_card"));
    tile->setProperty("example", card.example);
    tile->setFixedSize(138, 78);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                       "QPushButton:hover { border-color: %3; }")
                            .arg(s.surfaceContainerLow.name(), s.outlineVariant.name(), s.primary.name()));
    auto* tileCol = new QVBoxLayout(tile);
    tileCol->setContentsMargins(10, 8, 10, 8);
    tileCol->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(4);
    auto* icon = new QLabel(tile);
    icon->setPixmap(materialQIcon(card.icon, 16, s.primary).pixmap(16, 16));
    head->addWidget(icon);
    auto* name = new QLabel(tile);
    name->setFont(themes.font(13, 600));
    name->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(s.onSurface.name()));
    name->setText(name->fontMetrics().elidedText(card.title, Qt::ElideRight, 96));
    head->addWidget(name, 1);
    tileCol->addLayout(head);
    auto* example = new QLabel(card.example, tile);
    example->setWordWrap(true);
    example->setFont(themes.font(11));
    example->setMaximumHeight(example->fontMetrics().lineSpacing() * 2);
    example->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(s.onSurfaceVariant.name()));
    tileCol->addWidget(example, 1, Qt::AlignTop);
    for (QLabel* l : {icon, name, example}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(tile, &QPushButton::clicked, this, [this, text = card.example] {
      _session.setInputText(text);
      input()->setFocus();
    });
    cards->addWidget(tile, int(i / 7), int(i % 7));
  }
  grid->adjustSize();
  col->addWidget(new AiSideScroller(_engine, grid, QMargins(0, 0, 8, 0), 28, page));
  col->addStretch(1);
  return page;
}

QWidget* AIPlannerPopover::_buildQuickChips() {
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  auto* strip = new QWidget;
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  for (const QString& text : aiPanelWelcomeExamples(_engine).quickChipTexts()) {
    auto* chip = new QPushButton(text, strip);
    chip->setObjectName(QStringLiteral("ai_quick_chip"));
    chip->setMinimumHeight(30);
    chip->setFocusPolicy(Qt::NoFocus);  // a chip never takes the focus from the input
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(themes.font(12));
    chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                       " border-radius: 15px; padding: 0 12px; }")
                            .arg(s.onSurface.name(), s.outlineVariant.name()));
    connect(chip, &QPushButton::clicked, this,
            [this, text] { _session.setInputText(AiWelcomeExamples::chipInput(text)); });
    row->addWidget(chip);
  }
  strip->adjustSize();
  return new AiSideScroller(_engine, strip, QMargins(14, 0, 14, 0), 24, this);
}
