#include "ai/panel/ui/voice_record_prompt.h"

#include "app/theme/theme_provider.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_buttons.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace {

// The desktop card's bars: 7 of them, 6 wide with 2 either side, up to 16 above their 6.
constexpr int kVoiceBars = 7;
constexpr double kVoiceAmplitude = 16;
constexpr double kVoiceBarWidth = 6;

class VoiceWaveform final : public QWidget {
 public:
  VoiceWaveform(std::function<QColor()> color, QVariantAnimation* wave, QWidget* parent)
      : QWidget(parent), _color(std::move(color)), _wave(wave) {
    setFixedSize(int(kVoiceBars * (kVoiceBarWidth + 4)), int(kVoiceAmplitude + 8));
    connect(wave, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = _wave->currentValue().toDouble();
    QColor c = _color();
    c.setAlphaF(0.88);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int i = 0; i < kVoiceBars; ++i) {
      const double h = 6 + kVoiceAmplitude * (1 + std::sin(2 * std::numbers::pi * (t + 0.16 * i))) / 2;
      const QRectF bar(2 + i * (kVoiceBarWidth + 4), (height() - h) / 2, kVoiceBarWidth, h);
      p.drawRoundedRect(bar, kVoiceBarWidth / 2, kVoiceBarWidth / 2);
    }
  }

 private:
  std::function<QColor()> _color;
  QVariantAnimation* _wave;
};

}  // namespace

VoiceRecordPrompt::VoiceRecordPrompt(Engine& engine, QWidget* parent) : QWidget(parent), _engine(engine) {
  setObjectName(QStringLiteral("voice_record_prompt"));
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedWidth(280);
  auto& themes = engine.get<ThemeProvider>();
  _waveCtrl = new QVariantAnimation(this);
  _waveCtrl->setStartValue(0.0);
  _waveCtrl->setKeyValueAt(0.5, 1.0);
  _waveCtrl->setEndValue(0.0);
  _waveCtrl->setDuration(1920);
  _waveCtrl->setLoopCount(-1);
  _waveCtrl->start();

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 26, 24, 22);
  col->setSpacing(12);
  _icon = new QLabel(this);
  _icon->setFixedSize(56, 56);
  _icon->setAlignment(Qt::AlignCenter);
  col->addWidget(_icon, 0, Qt::AlignHCenter);
  _status = new QLabel(this);
  _status->setObjectName(QStringLiteral("voice_status"));
  _status->setFont(themes.font(16, 700));
  _status->setAlignment(Qt::AlignCenter);
  col->addWidget(_status, 0, Qt::AlignHCenter);
  _duration = new QLabel(this);
  _duration->setObjectName(QStringLiteral("voice_duration"));
  _duration->setFont(themes.font(13, 700));
  _duration->setAlignment(Qt::AlignCenter);
  col->addWidget(_duration, 0, Qt::AlignHCenter);
  _wave = new VoiceWaveform([this] { return accentColor(); }, _waveCtrl, this);
  col->addWidget(_wave, 0, Qt::AlignHCenter);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(12);
  actions->addStretch(1);
  _complete = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("完成"), this);
  _cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"), this);
  for (OvButton* b : {_complete, _cancel}) {
    b->setMinimumSize(76, 40);
    b->setFocusPolicy(Qt::NoFocus);  // the keys stay with the dialog
  }
  _complete->setObjectName(QStringLiteral("voice_complete"));
  _cancel->setObjectName(QStringLiteral("voice_cancel"));
  connect(_complete, &QPushButton::clicked, this, [this] {
    if (onComplete) onComplete();
  });
  connect(_cancel, &QPushButton::clicked, this, [this] {
    if (onCancel) onCancel();
  });
  actions->addWidget(_complete);
  actions->addWidget(_cancel);
  actions->addStretch(1);
  col->addSpacing(4);
  col->addLayout(actions);
  setState(false, false, 0);
}

QColor VoiceRecordPrompt::accentColor() const {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  return _startFailed ? s.error : s.primary;
}

QString VoiceRecordPrompt::statusText() const {
  if (_startFailed) return QStringLiteral("录音启动失败");
  if (!_isRecording) return QStringLiteral("录音已结束");
  return QStringLiteral("正在录音");
}

void VoiceRecordPrompt::setState(bool isRecording, bool startFailed, int seconds) {
  _isRecording = isRecording;
  _startFailed = startFailed;
  const QColor accent = accentColor();
  const bool running = isRecording && !startFailed;
  _icon->setPixmap(
      materialQIcon(startFailed ? QStringLiteral("error") : QStringLiteral("mic_outlined"), 30, accent).pixmap(30, 30));
  _icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 28px;").arg(colorops::at(accent, 0.12).name(QColor::HexArgb)));
  _status->setText(statusText());
  _status->setStyleSheet(QStringLiteral("color: %1;").arg(accent.name()));
  _duration->setText(QString::number(seconds) + QLatin1Char('s'));
  _duration->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 11px; padding: 2px 12px;")
                               .arg(accent.name(), colorops::at(accent, 0.14).name(QColor::HexArgb)));
  _duration->setVisible(running);
  _wave->setVisible(running);
  _complete->setVisible(running);
  update();
}

void VoiceRecordPrompt::paintEvent(QPaintEvent*) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
  p.fillPath(card, s.surfaceContainerLow);
  p.setPen(QPen(s.outlineVariant, 1));
  p.drawPath(card);
}
