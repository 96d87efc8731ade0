#include "ai/panel/ui/voice_message_widget.h"

#include "ai/panel/ui/cards/ai_card_kit.h"
#include "app/theme/theme_provider.h"
#include "common/ui/material_qicon.h"
#include "engine/engine.h"
#include "platform/audio_player.h"
#include "utils/color_ops.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

VoiceMessageWidget::VoiceMessageWidget(Engine& engine, QString voicePath, int duration, QWidget* parent)
    : QWidget(parent), _engine(engine), _voicePath(std::move(voicePath)), _duration(std::max(0, duration)),
      _player(engine.get<AudioPlayers>().create()) {
  setObjectName(QStringLiteral("voice_message"));
  _button = new QToolButton(this);
  _button->setObjectName(QStringLiteral("voice_play"));
  _button->setAutoRaise(true);
  _button->setIconSize(QSize(20, 20));
  _button->setFixedSize(28, 28);
  _button->setCursor(Qt::PointingHandCursor);
  _button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  _button->move(10, 4);
  connect(_button, &QToolButton::clicked, this, [this] { _isPlaying ? stop() : play(); });
  connect(_player.get(), &AudioPlayer::positionChanged, this, [this](qint64 ms) {
    _positionMs = ms;
    update();
  });
  connect(_player.get(), &AudioPlayer::durationChanged, this, [this](qint64 ms) {
    _totalMs = ms;
    refresh();
  });
  connect(_player.get(), &AudioPlayer::finished, this, [this] { reset(); });
  connect(_player.get(), &AudioPlayer::failed, this, [this](const QString& error) {
    reset();
    AiCardKit::toast(_engine, this, QStringLiteral("语音播放失败：") + error);
  });
  refresh();
}

VoiceMessageWidget::~VoiceMessageWidget() {
  if (_player) _player->stop();
}

double VoiceMessageWidget::bubbleWidth(int seconds) {
  const int d = std::clamp(seconds, 1, 60);
  return 96 + (d - 1) * 264.0 / 59;
}

int VoiceMessageWidget::knownSeconds() const { return _totalMs > 0 ? int(_totalMs / 1000) : _duration; }

double VoiceMessageWidget::playedFraction() const {
  const int d = knownSeconds();
  if (d < 1) return 0;
  return std::clamp(double(_positionMs) / 1000.0 / d, 0.0, 1.0);
}

QSize VoiceMessageWidget::sizeHint() const { return {int(std::ceil(bubbleWidth(knownSeconds()))), 36}; }

void VoiceMessageWidget::play() {
  _isPlaying = true;
  refresh();
  _player->play(_voicePath);
}

void VoiceMessageWidget::stop() {
  _player->stop();
  reset();
}

void VoiceMessageWidget::reset() {
  _isPlaying = false;
  _positionMs = 0;
  refresh();
}

void VoiceMessageWidget::refresh() {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  _button->setIcon(materialQIcon(_isPlaying ? QStringLiteral("stop") : QStringLiteral("play_arrow"), 20, s.primary));
  _button->setToolTip(_isPlaying ? QStringLiteral("停止") : QStringLiteral("播放"));
  setFixedSize(sizeHint());
  update();
}

void VoiceMessageWidget::paintEvent(QPaintEvent*) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(rect()), 16, 16);
  p.fillPath(bubble, colorops::at(s.primary, 0.08));
  if (const double played = playedFraction(); played > 0) {
    p.save();
    p.setClipPath(bubble);
    p.fillRect(QRectF(0, 0, width() * played, height()), colorops::at(s.primary, 0.18));
    p.restore();
  }
  QFont font = _engine.get<ThemeProvider>().font(13, 500);
  p.setFont(font);
  p.setPen(s.primary);
  p.drawText(QRectF(40, 0, width() - 50, height()), Qt::AlignRight | Qt::AlignVCenter,
             QString::number(knownSeconds()) + QLatin1Char('s'));
}
