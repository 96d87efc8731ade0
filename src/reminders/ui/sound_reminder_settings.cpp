#include "reminders/ui/sound_reminder_settings.h"
#include "common/ui/file_dialogs.h"

#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_bool_control.h"
#include "engine/engine.h"
#include "platform/sound_player.h"
#include "platform/ui/qt_sound_player.h"
#include "reminders/notifications/notification_manager.h"
#include "reminders/notifications/reminder_settings_updater.h"
#include "reminders/reminder_preferences.h"
#include "reminders/ui/reminder_settings_widgets.h"
#include "settings/settings_manager.h"
#include "utils/log.h"

#include <QGuiApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace sound_settings_detail {

struct Choice {
  const char* value;
  const char* label;
};
constexpr Choice completionChoices[] = {{"none", "无"},       {"ding", "叮"},    {"success", "成功"},
                                        {"click", "点击"},     {"correct", "正确"}, {"notification", "通知"}};

// The check mark of the chosen option, or nothing.
class ChoiceMark final : public OvWidget {
 public:
  ChoiceMark(Engine& engine, bool checked) : OvWidget(engine), _checked(checked) { setFixedSize(22, 22); }
  void setChecked(bool checked) {
    _checked = checked;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_checked) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(scheme().primary);
    p.setPen(Qt::NoPen);
    p.drawEllipse(rect());
    paintMaterialIcon(p, QStringLiteral("check"), QRectF(rect()).adjusted(3, 3, -3, -3), scheme().onPrimary);
  }

 private:
  bool _checked;
};

class PlusMark final : public OvWidget {
 public:
  explicit PlusMark(Engine& engine) : OvWidget(engine) { setFixedSize(22, 22); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintMaterialIcon(p, QStringLiteral("add"), QRectF(rect()), scheme().primary);
  }
};

}  // namespace sound_settings_detail

using sound_settings_detail::ChoiceMark;
using sound_settings_detail::PlusMark;

SoundReminderSettings::SoundReminderSettings(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("sound_reminder_settings"));
  playerFactory = [] { return std::make_unique<QtSoundPlayer>(); };
  pickFile = [this](std::function<void(std::optional<QString>)> done) {
    this->engine().get<FileDialogs>().choose(
        this, {.kind = FileKind::sound, .title = QStringLiteral("导入铃声"), .nameFilters = {QStringLiteral("WAV (*.wav)")}},
        std::move(done));
  };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  QPointer<SoundReminderSettings> self(this);
  auto& prefs = engine.get<ReminderPreferences>();
  prefs.load([self] {
    if (!self) return;
    self->_loaded = true;
    self->build();
  });
  connect(static_cast<QGuiApplication*>(QCoreApplication::instance()), &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) return stopPreview();
    auto& prefs = this->engine().get<ReminderPreferences>();
    const bool before = prefs.useAlarm();
    QPointer<SoundReminderSettings> self(this);
    prefs.refreshCapabilities(false, [self, before](const QString&) {
      if (!self) return;
      auto& prefs = self->engine().get<ReminderPreferences>();
      if (prefs.mode == QLatin1String("alarm") && prefs.useAlarm() != before) self->updateContinuousSettings();
      else self->refresh();
    });
  });
}

SoundReminderSettings::~SoundReminderSettings() {
  ++_previewGeneration;
  if (_player) _player->stop();
}

QString SoundReminderSettings::soundLabelOf(const QString& value) const {
  const auto& prefs = engine().get<ReminderPreferences>();
  if (value == QLatin1String("custom"))
    return prefs.customName && !prefs.customName->isEmpty() ? *prefs.customName : QStringLiteral("自定义铃声");
  const QString label = ReminderPreferences::soundLabel(value);
  return label.isEmpty() ? QStringLiteral("默认") : label;
}

void SoundReminderSettings::build() {
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  Engine& e = engine();
  _soundValue = new ReminderSettingsValue(e, QString());
  _completionValue = new ReminderSettingsValue(e, QString());
  _soundRow = new ReminderSettingsRow(e, QStringLiteral("提醒铃声"), _soundValue, [this] { chooseSound(false); });
  _completionRow =
      new ReminderSettingsRow(e, QStringLiteral("完成提示音"), _completionValue, [this] { chooseSound(true); }, true);
  _soundSection = new ReminderSettingsSection(e, {_soundRow, _completionRow}, std::nullopt);
  layout->addWidget(_soundSection);

  auto& prefs = e.get<ReminderPreferences>();
  _continuous = new OvBoolControl(e, prefs.continuous, [this](bool on) {
    engine().get<ReminderPreferences>().continuous = on;
    updateContinuousSettings();
  });
  _continuous->setObjectName(QStringLiteral("global_continuous_reminder"));
  _continuous->setPadding({});
  auto* continuousRow = new ReminderSettingsRow(e, QStringLiteral("全局持续提醒"), _continuous);
  layout->addWidget(new ReminderSettingsSection(
      e, {continuousRow}, QStringLiteral("对已开启持续提醒的事项间歇响铃，最长 5 分钟；需保持应用运行。")));
  layout->addStretch(1);
  connect(&prefs.changed, &ChangeCounter::changed, this, &SoundReminderSettings::refresh);
  refresh();
}

void SoundReminderSettings::refresh() {
  if (!_loaded || !_soundRow) return;
  auto& prefs = engine().get<ReminderPreferences>();
  auto& settings = engine().get<SettingsManager>();
  _soundValue->setText(soundLabelOf(prefs.sound));
  QString completion = QStringLiteral("无");
  if (settings.get(Setting::todoCompletionSoundEnabled)) {
    completion = QStringLiteral("叮");
    for (const auto& c : sound_settings_detail::completionChoices)
      if (settings.get(Setting::todoCompletionSound) == QLatin1String(c.value)) completion = QString::fromUtf8(c.label);
  }
  _completionValue->setText(completion);
  _soundSection->setFooter(prefs.soundFallback ? std::optional<QString>(QStringLiteral("铃声不可用，已使用默认声音"))
                                               : std::nullopt);
  _continuous->setValue(prefs.continuous);
  _soundRow->setOnTap(_working ? std::function<void()>() : [this] { chooseSound(false); });
  _completionRow->setOnTap(_working ? std::function<void()>() : [this] { chooseSound(true); });
}

void SoundReminderSettings::chooseSound(bool completion) {
  if (_sheet || _working) return;
  auto& prefs = engine().get<ReminderPreferences>();
  _sheetCompletion = completion;
  _sheetStartSound = prefs.sound;
  _followUp.clear();

  Engine& e = engine();
  auto* card = new QWidget;
  card->setObjectName(QStringLiteral("sound_sheet"));
  card->setAutoFillBackground(true);
  QPalette pal = card->palette();
  pal.setColor(QPalette::Window, OvPanelColors::mobileHeaderPanel(scheme()));
  card->setPalette(pal);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(16, 16, 16, 16);
  auto* title = new QLabel(completion ? QStringLiteral("完成提示音") : QStringLiteral("提醒铃声"));
  title->setFont(uiFont(17, 600));
  QPalette titlePalette = title->palette();
  titlePalette.setColor(QPalette::WindowText, scheme().onSurface);
  title->setPalette(titlePalette);
  layout->addWidget(title);

  QList<QPair<QString, QString>> options;
  if (completion) {
    for (const auto& c : sound_settings_detail::completionChoices)
      options << qMakePair(QString::fromLatin1(c.value), QString::fromUtf8(c.label));
  } else {
    for (const QString& value : ReminderPreferences::builtInSounds()) options << qMakePair(value, soundLabelOf(value));
    if (prefs.customFile) options << qMakePair(QStringLiteral("custom"), soundLabelOf(QStringLiteral("custom")));
  }
  auto& settings = e.get<SettingsManager>();
  const QString current = completion ? (settings.get(Setting::todoCompletionSoundEnabled) ? settings.get(Setting::todoCompletionSound)
                                                                            : QStringLiteral("none"))
                                     : prefs.sound;
  QList<ReminderSettingsRow*> rows;
  for (int i = 0; i < options.size(); ++i) {
    const QString value = options[i].first;
    auto* mark = new ChoiceMark(e, value == current);
    mark->setObjectName(QStringLiteral("mark_") + value);
    auto* row = new ReminderSettingsRow(e, options[i].second, mark, [this, value] { pick(value); }, i > 0);
    row->setObjectName(QStringLiteral("option_") + value);
    rows << row;
  }
  layout->addWidget(new ReminderSettingsSection(e, rows, std::nullopt));
  if (!completion) {
    auto* importRow = new ReminderSettingsRow(e, QStringLiteral("导入铃声"), new PlusMark(e),
                                              [this] { closeSheet(QStringLiteral("import")); });
    importRow->setObjectName(QStringLiteral("import_row"));
    layout->addWidget(new ReminderSettingsSection(e, {importRow}, QStringLiteral("支持 5 秒以内的 WAV 音频")));
    auto* test = new QPushButton(QStringLiteral("测试提醒"));
    test->setObjectName(QStringLiteral("test_reminder"));
    test->setFlat(true);
    test->setCursor(Qt::PointingHandCursor);
    test->setFont(uiFont(15, 500));
    test->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;padding:8px;}").arg(scheme().primary.name()));
    connect(test, &QPushButton::clicked, this, [this] { closeSheet(QStringLiteral("test")); });
    layout->addWidget(test, 0, Qt::AlignHCenter);
  }
  _sheetCard = card;
  QPointer<SoundReminderSettings> self(this);
  _sheet = new OvModalDialog(e, this, card, [self, completion](std::optional<QVariant>) {
    if (self) self->sheetClosed(completion);
  });
  _sheet->setCardAtBottom(true);
  const int maxHeight = window() ? int(window()->height() * 0.78) : 600;
  _sheet->setCardBounds(QMargins(0, 0, 0, 0), QSize(560, std::max(320, maxHeight)));
  _sheet->open();
}

void SoundReminderSettings::pick(const QString& value) {
  if (!_sheet) return;
  if (_sheetCompletion) {
    auto& settings = engine().get<SettingsManager>();
    settings.set(Setting::todoCompletionSoundEnabled, value != QLatin1String("none"));
    settings.set(Setting::todoCompletionSound, value);
  } else {
    // In memory only: the row under the sheet shows it; closing the sheet saves it.
    engine().get<ReminderPreferences>().sound = value;
  }
  if (_sheetCard) {
    // ChoiceMark has no meta-object of its own, so findChildren<ChoiceMark*> would
    // answer every OvWidget: pick the marks by their dynamic type.
    for (auto* child : _sheetCard->findChildren<OvWidget*>())
      if (auto* mark = dynamic_cast<ChoiceMark*>(child))
        mark->setChecked(mark->objectName() == QStringLiteral("mark_") + value);
  }
  refresh();
  preview(_sheetCompletion, value);
}

void SoundReminderSettings::closeSheet(const QString& followUp) {
  _followUp = followUp;
  if (_sheet) _sheet->closeWith(std::nullopt);
}

void SoundReminderSettings::sheetClosed(bool completion) {
  _sheet = nullptr;
  _sheetCard = nullptr;
  stopPreview();
  const QString followUp = std::exchange(_followUp, QString());
  auto next = [this, followUp] {
    if (followUp == QLatin1String("import")) run([this](auto done) { importSound(std::move(done)); });
    else if (followUp == QLatin1String("test")) run([this](auto done) { testReminder(std::move(done)); });
  };
  if (!completion && engine().get<ReminderPreferences>().sound != _sheetStartSound) {
    // Saved before a test reminder plays it; the follow-up runs whatever the
    // save gave (its failure has been said).
    QPointer<SoundReminderSettings> self(this);
    run([this, self, next](auto done) {
      apply([self, next, done](QString error, bool formatError) {
        done(error, formatError);
        if (self) next();
      });
    });
    return;
  }
  next();
}

void SoundReminderSettings::run(std::function<void(std::function<void(QString, bool)>)> action) {
  if (_working) return;
  _working = true;
  refresh();
  QPointer<SoundReminderSettings> self(this);
  action([self](const QString& error, bool formatError) {
    if (!self) return;
    if (!error.isEmpty()) self->message(formatError ? error : QStringLiteral("设置失败，请稍后重试"));
    self->_working = false;
    self->refresh();
  });
}

void SoundReminderSettings::apply(std::function<void(QString, bool)> done) {
  stopPreview();
  Engine& e = engine();
  QPointer<SoundReminderSettings> self(this);
  e.get<ReminderPreferences>().save([&e, self, done](const QString& error) {
    if (!error.isEmpty()) return done(error, false);
    auto& notifications = e.get<NotificationManager>();
    notifications.cancelAllLocalNotifications([&e, &notifications, done] {
      notifications.rebuildLocalNotifications([&e, done](const QString& error) {
        if (!error.isEmpty()) return done(error, false);
        e.get<ReminderPreferences>().syncCloudSound([](const QString& error) {
          if (!error.isEmpty()) logLine(QStringLiteral("Device push sound update failed: ") + error);
        });
        done({}, false);
      });
    });
  });
}

void SoundReminderSettings::importSound(std::function<void(QString, bool)> done) {
  stopPreview();
  QPointer<SoundReminderSettings> self(this);
  pickFile([self, done](const std::optional<QString>& path) {
    if (!self) return done({}, false);
    if (!path) return done({}, false);
    if (path->isEmpty() || !QFileInfo(*path).isFile()) return done(QStringLiteral("无法读取音频，请先下载到本机"), true);
    auto& prefs = self->engine().get<ReminderPreferences>();
    prefs.importFile(*path, QFileInfo(*path).fileName(), [self, done](const QString& error, bool formatError) {
      if (!error.isEmpty()) return done(error, formatError);
      if (!self) return done({}, false);
      self->apply(done);
    });
  });
}

void SoundReminderSettings::testReminder(std::function<void(QString, bool)> done) {
  Engine& e = engine();
  QPointer<SoundReminderSettings> self(this);
  if (!e.get<SettingsManager>().enableAppNotifications()) {
    message(QStringLiteral("请先开启应用通知"));
    return done({}, false);
  }
  auto& notifications = e.get<NotificationManager>();
  notifications.getNotificationEnabled([self, &e, &notifications, done](bool enabled) {
    if (!self) return done({}, false);
    if (!enabled) {
      self->message(QStringLiteral("请先开启应用通知"));
      return done({}, false);
    }
    const QString id = QStringLiteral("ov_sound_test");
    notifications.cancelNotificationsForEvent(id, [self, &e, &notifications, id, done] {
      const DateTime at = DateTime::now(e.clock()).toUtc().addSeconds(10);
      notifications.scheduleNotification({QStringLiteral("这是你的提醒铃声。"), id, at, QStringLiteral("提醒声音测试"), false},
                                         [self, &notifications, id, done] {
                                           if (self) {
                                             self->message(notifications.hasPendingLocalNotification(id)
                                                               ? QStringLiteral("将在 10 秒后提醒你")
                                                               : QStringLiteral("未能安排提醒，请检查通知设置"));
                                           }
                                           done({}, false);
                                         });
    });
  });
}

void SoundReminderSettings::preview(bool completion, const QString& value) {
  const int generation = ++_previewGeneration;
  if (_player) _player->stop();
  if (value == QLatin1String("none")) return;
  QString source;
  if (completion) {
    source = QStringLiteral(":/audio/todo/") + value + QStringLiteral(".m4a");
  } else {
    auto& prefs = engine().get<ReminderPreferences>();
    const auto file = prefs.soundFileFor(value, prefs.customFile);
    if (generation != _previewGeneration) return;
    source = file.path.value_or(QStringLiteral(":/audio/todo/notification.m4a"));
  }
  if (!_player) _player = playerFactory();
  if (!_player || !_player->play(source, false)) message(QStringLiteral("无法试听铃声，请重试"));
}

void SoundReminderSettings::stopPreview() {
  ++_previewGeneration;
  if (_player) _player->stop();
}

void SoundReminderSettings::updateContinuousSettings() {
  refresh();
  QPointer<SoundReminderSettings> self(this);
  engine().get<ReminderSettingsUpdater>().request([self](const QString& error) {
    if (self && !error.isEmpty()) self->message(QStringLiteral("提醒设置更新失败，请重试"));
  });
}

void SoundReminderSettings::message(const QString& text) {
  _messages << text;
  engine().get<AdaptiveOperationFeedback>().show(this, text);
}
