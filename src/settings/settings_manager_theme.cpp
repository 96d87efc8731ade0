// Theme selection and the to-do completion sound.
#include "settings/settings_manager.h"

#include "app/theme/app_color_preset.h"
#include "app/theme/app_image_theme_preset.h"
#include "utils/log.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

const ColorScheme& SettingsManager::currentLightScheme() const { return colorPresetFor(_colorPresetKey).light; }

const ColorScheme& SettingsManager::currentDarkScheme() const { return colorPresetFor(_colorPresetKey).dark; }

const AppImageThemePreset* SettingsManager::selectedImageTheme() const { return findImageTheme(_imageThemeKey); }

void SettingsManager::selectImageTheme(const AppImageThemePreset& preset) {
  _imageThemeKey = preset.key;
  _colorPresetKey = preset.colorPreset;
  _themeMode = preset.brightness == Brightness::dark ? AppThemeMode::dark : AppThemeMode::light;
  notifyThemeChanged();
}

void SettingsManager::setColorPresetKey(const QString& key) {
  _colorPresetKey = key;
  _imageThemeKey = QStringLiteral("none");
  notifyThemeChanged();
}

void SettingsManager::setThemeMode(AppThemeMode mode) {
  _themeMode = mode;
  _imageThemeKey = QStringLiteral("none");
  notifyThemeChanged();
}

std::optional<QString> SettingsManager::_mapCompletionSoundToAsset(const QString& soundId) {
  static const QStringList known = {QStringLiteral("success"), QStringLiteral("notification"), QStringLiteral("ding"),
                                    QStringLiteral("correct"), QStringLiteral("click")};
  if (!known.contains(soundId)) return std::nullopt;
  return QStringLiteral("audio/todo/%1.m4a").arg(soundId);
}

void SettingsManager::playTodoCompletionSound(bool force, Done done) {
  const bool wanted = force || (todoCompletionSoundEnabled && _todoCompletionSound != QLatin1String("none"));
  const auto asset = wanted ? _mapCompletionSoundToAsset(_todoCompletionSound) : std::nullopt;
  if (!asset) {
    if (done) QTimer::singleShot(0, this, std::move(done));
    return;
  }
  auto finished = [done = std::move(done)](const QString& error) {
    if (!error.isEmpty()) logLine(QStringLiteral("播放完成音效失败: ") + error);
    if (done) done();
  };
  if (playAsset)
    playAsset(*asset, std::move(finished));
  else
    defaultPlayAsset(*asset, std::move(finished));
}

void SettingsManager::defaultPlayAsset(const QString& assetPath, std::function<void(const QString& error)> done) {
  if (!_todoPlayer) {
    _todoPlayer = new QMediaPlayer(this);
    _todoAudioOutput = new QAudioOutput(this);
    _todoPlayer->setAudioOutput(_todoAudioOutput);
    // Stopping at the end keeps the loaded sound ready for the next completion.
    connect(_todoPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
      if (status == QMediaPlayer::EndOfMedia) _todoPlayer->stop();
    });
  }
  const QUrl source(QStringLiteral("qrc:/") + assetPath);
  if (_todoPlayer->source() != source) _todoPlayer->setSource(source);
  auto answered = std::make_shared<bool>(false);
  auto answer = [answered, done](const QString& error) {
    if (*answered) return;
    *answered = true;
    if (done) done(error);
  };
  auto* context = new QObject(this);
  connect(_todoPlayer, &QMediaPlayer::playbackStateChanged, context, [answer, context](QMediaPlayer::PlaybackState s) {
    if (s != QMediaPlayer::PlayingState) return;
    answer({});
    context->deleteLater();
  });
  connect(_todoPlayer, &QMediaPlayer::errorOccurred, context, [answer, context](QMediaPlayer::Error, const QString& e) {
    answer(e.isEmpty() ? QStringLiteral("playback error") : e);
    context->deleteLater();
  });
  _todoPlayer->setPosition(0);
  _todoPlayer->play();
}
