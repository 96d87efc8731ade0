#include "reminders/ui/continuous_reminder_overlay.h"

#include "common/app_foreground.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "utils/log.h"

#include <QIcon>
#include <QPixmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

namespace reminder_overlay_detail {

// One ringing reminder: title, its time in large figures, the body, the
// product name, how many more ring, and the two actions.
class AlarmSurface final : public QWidget {
 public:
  AlarmSurface(ContinuousReminderOverlay& overlay, QWidget* parent) : QWidget(parent), _overlay(overlay) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    snooze = makeButton(QStringLiteral("5 分钟后"), QColor(0x2F6FEB));
    stop = makeButton(QStringLiteral("停止该事件提醒"), QColor(0x3A3F4B));
    snooze->setIcon(buttonIcon(true));
    stop->setIcon(buttonIcon(false));
    for (QPushButton* b : {snooze, stop}) b->setIconSize(QSize(22, 22));
    snooze->setObjectName(QStringLiteral("alarm_snooze"));
    stop->setObjectName(QStringLiteral("alarm_stop"));
  }

  void present(const ContinuousReminder& reminder, int others, bool busy, const std::optional<QString>& error) {
    _reminder = reminder;
    _others = others;
    _error = error;
    snooze->setEnabled(!busy);
    stop->setEnabled(!busy);
    for (QPushButton* b : {snooze, stop}) {
      b->setProperty("faded", busy);
      b->style()->unpolish(b);
      b->style()->polish(b);
    }
    updateGeometry();
    relayout();
    update();
  }

  // As high as its column needs at `w`: the card scrolls when the window is shorter.
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int w) const override {
    return blockHeight(w - 2 * kSide) + kButtons + kBottomPad + 2 * kMinFree;
  }
  [[nodiscard]] QSize sizeHint() const override { return {480, heightForWidth(480)}; }

  QPushButton* snooze = nullptr;
  QPushButton* stop = nullptr;

 protected:
  void resizeEvent(QResizeEvent*) override { relayout(); }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (!_reminder) return;

    const int side = kSide;
    const int width = int(r.width()) - 2 * side;
    p.setPen(QColor(0xF2F4F8));
    int y = _contentTop;
    // Title beside an alarm clock.
    QFont titleFont = _overlay.uiFont(22, 600);
    const QStringList title = ovpaint::wrappedLines(_reminder->title, titleFont, width - 34, 3);
    const QFontMetrics tm(titleFont);
    int widest = 0;
    for (const QString& line : title) widest = std::max(widest, tm.horizontalAdvance(line));
    // Icon and title centred as one block.
    const int blockLeft = side + std::max(0, (width - widest - 34) / 2);
    paintMaterialIcon(p, QStringLiteral("alarm_outlined"), QRectF(blockLeft, y + (tm.height() - 26) / 2.0, 26, 26),
                      QColor(0xFFB74D));
    p.setFont(titleFont);
    for (const QString& line : title) {
      p.drawText(QRect(blockLeft + 34, y, width - 34, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += tm.height();
    }
    y += 16;
    // The time, as large as the width allows.
    const QString time = _reminder->time.toLocal().toIso8601().mid(11, 5);
    QFont timeFont = _overlay.uiFont(112, 300);
    while (QFontMetrics(timeFont).horizontalAdvance(time) > width && timeFont.pixelSize() > 24)
      timeFont.setPixelSize(timeFont.pixelSize() - 4);
    p.setFont(timeFont);
    const int timeHeight = QFontMetrics(timeFont).height();
    p.drawText(QRect(side, y, width, timeHeight), Qt::AlignHCenter | Qt::AlignVCenter, time);
    y += timeHeight + 8;
    if (!_reminder->body.isEmpty()) {
      QFont bodyFont = _overlay.uiFont(16);
      const QFontMetrics bm(bodyFont);
      p.setFont(bodyFont);
      p.setPen(QColor(0xC5CAD6));
      for (const QString& line : ovpaint::wrappedLines(_reminder->body, bodyFont, width, 3)) {
        p.drawText(QRect(side, y, width, bm.height()), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += bm.height();
      }
      y += 12;
    }
    QFont small = _overlay.uiFont(13);
    p.setFont(small);
    p.setPen(QColor(0x8A93A6));
    const int sh = QFontMetrics(small).height();
    p.drawText(QRect(side, y, width, sh), Qt::AlignHCenter, QStringLiteral("Oruvelia"));
    y += sh + 4;
    if (_others > 0) {
      p.setPen(QColor(0xFFB74D));
      p.drawText(QRect(side, y, width, sh), Qt::AlignHCenter,
                 QStringLiteral("还有 ") + QString::number(_others) + QStringLiteral(" 条提醒待处理"));
    }
    if (_error) {
      p.setPen(QColor(0xFF8A80));
      p.drawText(QRect(side, stop->geometry().bottom() + 10, width, sh), Qt::AlignHCenter, *_error);
    }
  }

 private:
  // Snooze: the alarm clock; stop: a rounded square.
  static QIcon buttonIcon(bool snoozeIcon) {
    QPixmap pixmap(QSize(44, 44));
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paintMaterialIcon(p, snoozeIcon ? QStringLiteral("snooze") : QStringLiteral("stop"), QRectF(0, 0, 22, 22), Qt::white);
    return QIcon(pixmap);
  }

  QPushButton* makeButton(const QString& text, const QColor& color) {
    auto* b = new QPushButton(text, this);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(_overlay.uiFont(17, 600));
    b->setMinimumHeight(56);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:28px;}"
                                    "QPushButton:hover{background:%2;}"
                                    "QPushButton[faded=\"true\"]{background:%3;color:rgba(255,255,255,110);}")
                         .arg(color.name(), color.lighter(115).name(), color.darker(160).name()));
    return b;
  }

  static constexpr int kSide = 28, kButtons = 56 * 2 + 14, kBottomPad = 48, kMinFree = 24;

  // The title, the time, the body and the two small lines, `w` wide.
  [[nodiscard]] int blockHeight(int w) const {
    if (!_reminder) return 0;
    const QFontMetrics tm(_overlay.uiFont(22, 600));
    int block = tm.height() * int(ovpaint::wrappedLines(_reminder->title, _overlay.uiFont(22, 600), w - 34, 3).size()) + 16;
    block += QFontMetrics(_overlay.uiFont(112, 300)).height() + 8;
    if (!_reminder->body.isEmpty())
      block += QFontMetrics(_overlay.uiFont(16)).height() *
                   int(ovpaint::wrappedLines(_reminder->body, _overlay.uiFont(16), w, 3).size()) + 12;
    return block + 2 * QFontMetrics(_overlay.uiFont(13)).height() + 4;
  }

  // The free space goes 3 to 4 above and below the title block, so the
  // buttons sit near the bottom.
  void relayout() {
    const int w = width() - 2 * kSide;
    const int block = blockHeight(w);
    const int free = std::max(kMinFree, height() - block - kButtons - kBottomPad - kMinFree);
    _contentTop = free * 3 / 7;
    const int buttonsTop = std::max(_contentTop + block + kMinFree, height() - kBottomPad - kButtons);
    snooze->setGeometry(kSide, buttonsTop, w, 56);
    stop->setGeometry(kSide, buttonsTop + 56 + 14, w, 56);
  }

  ContinuousReminderOverlay& _overlay;
  std::optional<ContinuousReminder> _reminder;
  int _others = 0;
  std::optional<QString> _error;
  int _contentTop = 0;
};

// The card (or the whole window when narrow): the dark ground, and the
// surface in a column that scrolls when the window is too short for it.
class AlarmCard final : public QWidget {
 public:
  AlarmCard(ContinuousReminderOverlay& overlay, QWidget* parent) : QWidget(parent), _overlay(overlay) {
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("alarm_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    styleOvScrollBars(overlay.engine(), scroll);
    surface = new AlarmSurface(overlay, scroll);
    scroll->setWidget(surface);
    surface->setAutoFillBackground(false);  // the card's ground shows through (setWidget turns it on)
  }

  QScrollArea* scroll = nullptr;
  AlarmSurface* surface = nullptr;

 protected:
  void resizeEvent(QResizeEvent*) override {
    // Inside the rounded corners, so the column never paints over them.
    const int inset = rounded() ? 12 : 0;
    scroll->setGeometry(rect().adjusted(0, inset, 0, -inset));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    if (rounded()) shape.addRoundedRect(QRectF(rect()), 36, 36);
    else shape.addRect(QRectF(rect()));
    p.fillPath(shape, QColor(0x14171F));
  }

 private:
  [[nodiscard]] bool rounded() const { return _overlay.surfaceRect() != _overlay.rect(); }
  ContinuousReminderOverlay& _overlay;
};

}  // namespace reminder_overlay_detail

using reminder_overlay_detail::AlarmCard;
using reminder_overlay_detail::AlarmSurface;

ContinuousReminderOverlay::ContinuousReminderOverlay(Engine& engine, QWidget* host) : OvWidget(engine, host) {
  setObjectName(QStringLiteral("continuous_reminder_overlay"));
  _card = new AlarmCard(*this, this);
  _surface = _card->surface;
  connect(_surface->snooze, &QPushButton::clicked, this, [this] {
    if (!_sessions.isEmpty()) act(_sessions.first(), true);
  });
  connect(_surface->stop, &QPushButton::clicked, this, [this] {
    if (!_sessions.isEmpty()) act(_sessions.first(), false);
  });
  host->installEventFilter(this);
  setGeometry(host->rect());
  hide();
  _poll.setInterval(pollMs);
  connect(&_poll, &QTimer::timeout, this, &ContinuousReminderOverlay::refresh);
  _poll.start();
  connect(&engine.get<ContinuousReminderService>().overlayRefresh, &ChangeCounter::changed, this,
          &ContinuousReminderOverlay::refresh);
  onAppForeground(this, [this] { refresh(); });
  refresh();
}

ContinuousReminderOverlay::~ContinuousReminderOverlay() = default;

QWidget* ContinuousReminderOverlay::surface() const { return _card; }
QScrollArea* ContinuousReminderOverlay::surfaceScroll() const { return _card->scroll; }
QPushButton* ContinuousReminderOverlay::snoozeButton() const { return _surface->snooze; }
QPushButton* ContinuousReminderOverlay::stopButton() const { return _surface->stop; }

QRect ContinuousReminderOverlay::surfaceRect() const {
  if (width() < cardMinWindowWidth) return rect();
  const QRect available = rect().adjusted(32, 32, -32, -32);
  const QSize card(std::min(480, available.width()), std::min(660, available.height()));
  return QRect(QPoint(0, 0), card).translated(rect().center() - QRect(QPoint(0, 0), card).center());
}

void ContinuousReminderOverlay::refresh() {
  if (_refreshing) {
    _refreshQueued = true;
    return;
  }
  if (_busy) return;
  _refreshing = true;
  QPointer<ContinuousReminderOverlay> self(this);
  engine().get<ContinuousReminderService>().activeSessions(
      readTimeoutMs, [self](QList<ContinuousReminder> sessions, const CallResult& failure) {
        if (!self) return;
        if (failure.ok()) {
          self->applySessions(std::move(sessions));
        } else if (failure.code == QLatin1String("timeout")) {
          logLine(QStringLiteral("Read active reminders timed out; will retry"));
        } else if (failure.status == CallResult::Status::error &&
                   failure.code != ContinuousReminderService::malformedAnswer) {
          logLine(QStringLiteral("Read active reminders failed: ") + failure.error);
        }
        self->_refreshing = false;
        if (self->_refreshQueued) {
          self->_refreshQueued = false;
          QTimer::singleShot(0, self.data(), [self] {
            if (self) self->refresh();
          });
        }
      });
}

void ContinuousReminderOverlay::applySessions(QList<ContinuousReminder> sessions) {
  _sessions = std::move(sessions);
  redraw();
}

void ContinuousReminderOverlay::act(const ContinuousReminder& reminder, bool snooze) {
  if (_busy) return;
  _busy = true;
  _errorText.reset();
  redraw();
  const QString id = reminder.id();
  Json args = snooze ? Json{{"id", id}} : Json{{"owners", Json::array({reminder.eventId})}};
  QPointer<ContinuousReminderOverlay> self(this);
  engine().get<ContinuousReminderService>().call(
      snooze ? QStringLiteral("snooze") : QStringLiteral("cancelOwners"), std::move(args), actionTimeoutMs,
      [self, id, snooze](const CallResult& result) {
        if (!self) return;
        if (result.ok()) {
          self->_sessions.removeIf([&](const ContinuousReminder& r) { return r.id() == id; });
          // The alarm goes away at once: say that it comes back.
          if (snooze)
            self->engine().get<AdaptiveOperationFeedback>().show(self->parentWidget(),
                                                                  QStringLiteral("已推迟，5 分钟后再次提醒"));
        } else {
          self->_errorText = snooze ? QStringLiteral("延迟提醒未成功，请重试") : QStringLiteral("停止提醒未成功，请重试");
        }
        self->_busy = false;
        self->redraw();
        self->refresh();
      });
}

void ContinuousReminderOverlay::redraw() {
  if (_sessions.isEmpty()) {
    hide();
    return;
  }
  _card->setGeometry(surfaceRect());
  _surface->present(_sessions.first(), int(_sessions.size()) - 1, _busy, _errorText);
  _card->show();
  if (!isVisible()) {
    show();
    raise();
    _surface->snooze->setFocus();
  }
  update();
}

bool ContinuousReminderOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
    setGeometry(parentWidget()->rect());
    if (event->type() == QEvent::ChildAdded && isVisible()) raise();
  }
  return OvWidget::eventFilter(watched, event);
}

void ContinuousReminderOverlay::resizeEvent(QResizeEvent*) { _card->setGeometry(surfaceRect()); }

void ContinuousReminderOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 153));  // the modal barrier
}

void ContinuousReminderOverlay::mousePressEvent(QMouseEvent* event) {
  event->accept();  // a tap outside the card does nothing
}
