#include "note/ui/note_editor_window_app.h"
#include "app/theme/ui/theme_palette.h"

#include "app/theme/color_scheme.h"
#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/checkable_accessible.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_spinner.h"
#include "engine/engine.h"
#include "engine/window_messenger.h"
#include "note/note_editor_window.h"
#include "note/note_manager.h"
#include "note/note_rich_editor_state.h"
#include "note/ui/note_editor_controls.h"
#include "note/ui/note_group_dialogs.h"
#include "note/ui/note_rich_editor.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"
#include "utils/log.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <mutex>

namespace {

// The pin reads as a toggle, checked while the window stays on top.
QAccessibleInterface* pinAccessible(const QString&, QObject* object) {
  auto* pin = qobject_cast<OvAppBarActionButton*>(object);
  if (!pin || pin->objectName() != QLatin1String("note_window_pin")) return nullptr;
  return createCheckableAccessible(
      pin, QAccessible::Button, [pin] { return CheckableState{.checked = pin->property("pinned").toBool()}; },
      [pin] {
        for (QObject* up = pin->parent(); up; up = up->parent())
          if (auto* app = qobject_cast<NoteEditorWindowApp*>(up)) return app->togglePinned();
      });
}

void installPinAccessible() {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { QAccessible::installFactory(&pinAccessible); });
}

}  // namespace

void paintNoteWindowActionIcon(QPainter& painter, const QRectF& rect, const QColor& color, bool inward) {
  painter.save();
  painter.translate(rect.topLeft());
  painter.scale(rect.width() / 24.0, rect.height() / 24.0);
  painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(12, 4);
  path.lineTo(5, 4);
  path.quadTo(3, 4, 3, 6);
  path.lineTo(3, 19);
  path.quadTo(3, 21, 5, 21);
  path.lineTo(18, 21);
  path.quadTo(20, 21, 20, 19);
  path.lineTo(20, 12);
  path.moveTo(11, 13);
  path.lineTo(21, 3);
  if (inward) {
    path.moveTo(11, 7);
    path.lineTo(11, 13);
    path.lineTo(17, 13);
  } else {
    path.moveTo(15, 3);
    path.lineTo(21, 3);
    path.lineTo(21, 9);
  }
  painter.drawPath(path);
  painter.restore();
}

NoteWindowActionButton::NoteWindowActionButton(Engine& engine, bool inward, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), _engine(engine), _inward(inward) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(36, 36);
}

void NoteWindowActionButton::paintEvent(QPaintEvent*) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if ((_hovered || hasFocus()) && isEnabled()) {
    p.setPen(Qt::NoPen);
    QColor hover = s.onSurface;
    hover.setAlphaF(0.08f);
    p.setBrush(hover);
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
  QColor color = s.onSurface;
  if (!isEnabled()) color.setAlphaF(0.38f);
  paintNoteWindowActionIcon(p, QRectF(8, 8, 20, 20), color, _inward);
}

void NoteWindowActionButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void NoteWindowActionButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

namespace {

const QString kTransferPending = QStringLiteral("本机保存尚未完成，请稍后重试");

QString windowTitleOf(const Json& snapshot) {
  const QString title = json::optString(snapshot.value("note", Json::object()), "title").value_or(QString());
  return title.trimmed().isEmpty() ? QStringLiteral("无标题") : title;
}

}  // namespace

NoteEditorWindowApp::NoteEditorWindowApp(Engine& engine, QWidget* parent) : QWidget(parent), _engine(engine) {
  setObjectName(QStringLiteral("note_editor_window"));
  installPinAccessible();
  followThemePalette(engine, this);
  const Json& args = engine.launchArgs();
  _parent = json::optString(args, "parent").value_or(QString());
  _token = json::optString(args, "token").value_or(QString());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("note_window_title_bar"));
  bar->setFixedHeight(44);
  bar->installEventFilter(this);
  // The title is centred between equal insets; the actions float at the right.
  auto* titleRow = new QHBoxLayout(bar);
  titleRow->setContentsMargins(116, 0, 116, 0);
  // One line, cut with "…" at whatever width the window has.
  _title = new OvElidedLabel(_titleText, 1, bar);
  _title->setObjectName(QStringLiteral("note_window_title"));
  _title->setAlignment(Qt::AlignCenter);
  _title->setFont(engine.get<ThemeProvider>().font(13, 500));
  titleRow->addWidget(_title, 1);
  _actions = new QWidget(bar);
  _actions->setObjectName(QStringLiteral("note_window_actions"));
  _actionRow = new QHBoxLayout(_actions);
  _actionRow->setContentsMargins(0, 0, 0, 0);
  _actionRow->setSpacing(0);
  OvAppBarActionOptions compact;
  compact.density = OvAppBarActionDensity::compact;
  _find = OvAppBarActionButton::icon(
      engine, OvIconSource(OvIcon::search),
      [this] {
        if (_editor && !_finishing && !_busy) _editor->openFind();
      },
      QStringLiteral("查找当前便签内容"), compact, _actions);
  _takeBack = new NoteWindowActionButton(engine, true, QStringLiteral("收回主窗口"), _actions);
  _takeBack->setObjectName(QStringLiteral("note_window_take_back"));
  connect(_takeBack, &QAbstractButton::clicked, this, [this] { finishEditing(true); });
  _actionRow->addWidget(_find);
  buildPin();
  _actionRow->addWidget(_takeBack);
  column->addWidget(bar);

  _banner = new QWidget(this);
  _banner->setObjectName(QStringLiteral("note_window_banner"));
  auto* bannerRow = new QHBoxLayout(_banner);
  bannerRow->setContentsMargins(16, 6, 8, 6);
  _bannerText = new OvElidedLabel(QString(), 3, _banner);
  bannerRow->addWidget(_bannerText, 1);
  _bannerButton = new OvButton(engine, OvButton::Kind::text, QStringLiteral("知道了"), _banner);
  connect(_bannerButton, &QPushButton::clicked, this, [this] {
    if (_closeRequested)
      closeEditorWindow();
    else
      setMessage({});
  });
  bannerRow->addWidget(_bannerButton);
  _banner->hide();
  column->addWidget(_banner);
  auto* slot = new QWidget(this);
  _editorSlot = new QVBoxLayout(slot);
  _editorSlot->setContentsMargins(0, 0, 0, 0);
  // Turns in the middle until the main window's snapshot has come.
  _loading = new OvSpinner(36, engine.get<ThemeProvider>().scheme().primary, slot);
  _loading->setObjectName(QStringLiteral("note_window_loading"));
  _editorSlot->addWidget(_loading, 0, Qt::AlignCenter);
  column->addWidget(slot, 1);
  closeWindow = [this] {
    window()->hide();
    return QString();
  };
  applyTheme();
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, [this] { applyTheme(); });
  QTimer::singleShot(0, this, [this] { init(); });
}

NoteEditorWindowApp::~NoteEditorWindowApp() {
  if (WindowMessenger* messenger = _engine.messenger()) messenger->setHandler(_engine.windowId(), {});
}

void NoteEditorWindowApp::call(const QString& action, Json members, std::function<void(const CallResult&)> done) {
  WindowMessenger* messenger = _engine.messenger();
  Json args{{"token", _token.toStdString()}, {"action", action.toStdString()}, {"windowId", _engine.windowId().toStdString()}};
  if (_data.is_object() && _data.contains("note")) args["noteId"] = _data["note"].value("id", Json());
  if (members.is_object())
    for (auto it = members.begin(); it != members.end(); ++it) args[it.key()] = it.value();
  if (!messenger) {
    if (done) done(CallResult::failure(QStringLiteral("主窗口连接中断")));
    return;
  }
  messenger->send(_engine, _parent, QStringLiteral("noteEditor"), std::move(args), [done](const CallResult& r) {
    if (done) done(r);
  });
}

void NoteEditorWindowApp::init() {
  // This window reads the settings but never writes them.
  auto& settings = _engine.get<SettingsManager>();
  settings.preferencesReadOnly = true;
  settings.loadFromPrefs();
  if (QWidget* w = window()) {
    w->installEventFilter(this);
    w->resize(850, 700);
    w->setMinimumSize(480, 420);
    w->setWindowTitle(QStringLiteral("便签 · Oruvelia"));
    if (QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen())
      w->move(screen->availableGeometry().center() - w->rect().center());
    _pinned = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  }
  if (WindowMessenger* messenger = _engine.messenger()) {
    QPointer<NoteEditorWindowApp> self(this);
    messenger->setHandler(_engine.windowId(), [self](const QString&, const QString& method, const Json& args, Reply reply) {
      if (!self) return reply(CallResult::failure(QStringLiteral("独立编辑器已关闭")));
      self->handleMethod(method, args, std::move(reply));
    });
  }
  QPointer<NoteEditorWindowApp> self(this);
  const auto failed = [self](const QString& error) {
    if (!self) return;
    logLine(QStringLiteral("打开便签独立窗口失败：") + error);
    self->setMessage(QStringLiteral("独立窗口暂时无法打开，请在主窗口重试"));
    if (QWidget* w = self->window()) w->show();
  };
  call(QStringLiteral("ready"), Json::object(), [self, failed](const CallResult& r) {
    if (!self) return;
    const auto snapshot = r.ok() ? NoteEditorWindow::noteWindowMap(r.value) : std::nullopt;
    if (!snapshot) return failed(r.ok() ? QStringLiteral("窗口数据无效") : r.error);
    auto& notes = self->_engine.get<NoteManager>();
    notes.remoteEditorCall = [self](const QString& command, const Json& args,
                                    std::function<void(std::optional<NoteItem>)> answer) {
      if (!self) return answer(std::nullopt);
      self->call(command, args, [self, command, answer](const CallResult& result) {
        if (command == QLatin1String("delete")) {
          if (result.ok() && self) {
            if (self->_editor) self->_editor->completeWindowDeletion();
            self->closeEditorWindow();
          }
          return answer(std::nullopt);
        }
        if (!result.ok()) return answer(std::nullopt);
        const auto map = NoteEditorWindow::noteWindowMap(result.value);
        answer(map ? NoteItem::fromMap(*map) : std::nullopt);
      });
    };
    QObject::disconnect(self->_draftsDirty);
    self->_draftsDirty = connect(&notes, &NoteManager::editorDraftsDirtyChanged, self, [self](bool dirty) {
      self->call(QStringLiteral("dirty"), Json{{"dirty", dirty}}, [self](const CallResult& r) {
        if (!r.ok() && self) self->setMessage(QStringLiteral("主窗口连接中断，编辑草稿保留在本机"));
      });
    });
    self->takeSnapshot(*snapshot);
    self->buildEditor();
    if (QWidget* w = self->window()) w->show();
    QTimer::singleShot(0, self, [self, failed] {
      if (!self) return;
      self->call(QStringLiteral("shown"), Json::object(), [self, failed](const CallResult& shown) {
        if (!self) return;
        if (!shown.ok()) return failed(shown.error);
        self->setBusy(false);
      });
    });
  });
}

void NoteEditorWindowApp::takeSnapshot(const Json& snapshot) {
  const auto note = NoteItem::fromMap(snapshot.value("note", Json::object()));
  if (note) _engine.get<NoteManager>().acceptRemoteEditorNote(*note);
  _data = snapshot;
  // Once the editor has loaded this note the title follows its text; a later
  // snapshot carries the stored title, which lags behind unsaved typing.
  const bool editorShowsNote = _editor && !_editor->state().isLoading() && note &&
                               _editor->state().options().noteId == note->id;
  if (!editorShowsNote) updateTitle(windowTitleOf(snapshot));
  if (_editor) {
    const auto [name, color] = groupLabel();
    _editor->setGroupLabel(name, color);
  }
  update();
}

void NoteEditorWindowApp::buildEditor() {
  if (!_data.is_object()) return;
  const qint64 noteId = json::optInt(_data.value("note", Json::object()), "id").value_or(0);
  if (_editor && _editor->state().options().noteId == noteId) return;
  if (_editor) _editor->deleteLater();
  NoteRichEditor::Options options;
  options.noteId = noteId;
  options.embedded = true;
  options.inEditorWindow = true;
  options.ownerAccountId = json::optInt(_data, "owner");
  const auto [groupName, groupColor] = groupLabel();
  options.defaultGroupName = groupName;
  options.defaultGroupColor = groupColor;
  QPointer<NoteEditorWindowApp> guard(this);
  options.onMoveToGroup = [guard] {
    if (guard) guard->moveToGroup();
  };
  _editor = new NoteRichEditor(_engine, options, this);
  _loading->hide();
  _editorSlot->addWidget(_editor);
  QPointer<NoteEditorWindowApp> self(this);
  _editor->state().hooks.titleChanged = [self](const QString& title) {
    if (self) self->updateTitle(title);
  };
  // The snapshot's transfer state once the note has loaded.
  _transferApplied = false;
  const Json transfer = _data.value("transfer", Json::object());
  _editor->restoreWindowTransferWhenReady(transfer, [self](const QString& error) {
    if (self) self->_transferApplied = true;
    if (!error.isEmpty()) logLine(QStringLiteral("便签窗口交接状态未能恢复：") + error);
  });
  setBusy(_busy);
}

void NoteEditorWindowApp::handleMethod(const QString& method, const Json& args, Reply reply) {
  QPointer<NoteEditorWindowApp> self(this);
  const auto answerTransfer = [self, reply](bool lock) {
    if (!self || !self->_editor) return reply(CallResult::failure(kTransferPending));
    self->_editor->prepareWindowTransfer([self, reply, lock](std::optional<Json> state, const QString& error) {
      if (!state) return reply(CallResult::failure(error.isEmpty() ? kTransferPending : error));
      if (lock && self) self->setBusy(true);
      reply(CallResult::success(*state));
    });
  };
  if (method == QLatin1String("flush")) return answerTransfer(false);
  if (method == QLatin1String("prepare")) return answerTransfer(true);
  const std::optional<Json> map = NoteEditorWindow::noteWindowMap(args);
  if (method == QLatin1String("refresh")) {
    if (map && _data.is_object() &&
        json::optInt(map->value("note", Json::object()), "id") == json::optInt(_data.value("note", Json::object()), "id"))
      takeSnapshot(*map);
    return reply(CallResult::success(true));
  }
  if (method == QLatin1String("invalidated")) {
    _invalidated = true;
    setMessage(QStringLiteral("账号或便签已变化，当前草稿保留在本机；请复制内容备份后关闭"));
    return reply(CallResult::success(true));
  }
  if (method == QLatin1String("resume")) {
    setBusy(false);
    return reply(CallResult::success(true));
  }
  if (method == QLatin1String("load")) {
    if (!map) return reply(CallResult::failure(QStringLiteral("窗口数据无效")));
    takeSnapshot(*map);
    buildEditor();
    _transferApplied = false;
    setBusy(false);
    if (QWidget* w = window()) {
      w->show();
      w->raise();
    }
    return reply(CallResult::success(true));
  }
  if (method == QLatin1String("abort")) {
    reply(CallResult::success(true));
    return closeEditorWindow();
  }
  if (method == QLatin1String("disposeEditor")) {
    if (_editor) _editor->releaseWindowOwnership();
    reply(CallResult::success(true));
    return closeEditorWindow();
  }
  reply(CallResult::failure(QStringLiteral("Unknown editor method")));
}

void NoteEditorWindowApp::updateTitle(const QString& text) {
  _titleText = text;
  _title->setFullText(text);
  _title->setToolTip(text);
  if (QWidget* w = window(); w && w != this) w->setWindowTitle(text + QStringLiteral(" · Oruvelia"));
}

void NoteEditorWindowApp::setMessage(const QString& text) {
  _messageText = text;
  _bannerText->setFullText(text);
  _bannerButton->setText(_closeRequested ? QStringLiteral("重试关闭") : QStringLiteral("知道了"));
  _banner->setVisible(!text.isEmpty());
}

void NoteEditorWindowApp::setBusy(bool busy) {
  _busy = busy;
  if (_editor) _editor->setAttribute(Qt::WA_TransparentForMouseEvents, busy);
  if (_editor && _editor->textEdit()) _editor->textEdit()->setReadOnly(busy);
  _find->setOnPressed(busy || _finishing ? std::function<void()>() : std::function<void()>([this] {
    if (_editor) _editor->openFind();
  }));
}

// While an attach or a close of the editing runs, the title bar's actions rest.
void NoteEditorWindowApp::setFinishing(bool finishing) {
  if (_finishing == finishing) return;
  _finishing = finishing;
  _takeBack->setEnabled(!finishing);
  setBusy(_busy);  // the find action follows both
  buildPin();
}

void NoteEditorWindowApp::togglePinned() {
  if (_finishing) return;
  QWidget* w = window();
  if (!w || w == this) return;
  const bool next = !_pinned;
  const bool visible = w->isVisible();
  w->setWindowFlag(Qt::WindowStaysOnTopHint, next);
  if (visible) w->show();
  _pinned = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  if (_pinned != next) {
    logLine(QStringLiteral("设置便签置顶失败：") + QStringLiteral("window manager refused"));
    setMessage(QStringLiteral("设置置顶未完成，请重试"));
  }
  buildPin();
  notifyCheckedChanged(_pin);
  update();
}

void NoteEditorWindowApp::finishEditing(bool attach) {
  if (_finishing || !_editor) return;
  setFinishing(true);
  QPointer<NoteEditorWindowApp> self(this);
  const QString verb = attach ? QStringLiteral("收回") : QStringLiteral("关闭");
  const auto failed = [self, verb](const QString& error) {
    logLine(QStringLiteral("便签") + verb + QStringLiteral("失败：") + error);
    if (!self) return;
    self->setFinishing(false);
    self->setBusy(false);
    self->setMessage(verb + QStringLiteral("未完成，内容保留在当前窗口，请重试"));
  };
  if (_invalidated) {
    _editor->retainForWindowClose([self](bool mayClose) {
      if (!self) return;
      if (mayClose) self->closeEditorWindow();
      self->setFinishing(false);
    });
    return;
  }
  if (!attach) {
    _editor->prepareWindowClose([self](std::optional<Json> report) {
      if (!self) return;
      if (!report) {
        self->setFinishing(false);
        return;
      }
      self->setBusy(true);
      auto settled = std::make_shared<bool>(false);
      const auto close = [self, settled](const QString& error) {
        if (*settled) return;
        *settled = true;
        if (!error.isEmpty()) logLine(QStringLiteral("便签关闭通知未送达，内容已保存或保留恢复草稿：") + error);
        if (self) self->closeEditorWindow();
      };
      QTimer::singleShot(800, self, [close] { close(QStringLiteral("timeout")); });
      self->call(QStringLiteral("close"), *report, [close](const CallResult& r) { close(r.ok() ? QString() : r.error); });
    });
    return;
  }
  _editor->prepareWindowTransfer([self, failed](std::optional<Json> state, const QString& error) {
    if (!self) return;
    if (!state) return failed(error);
    self->setBusy(true);
    self->call(QStringLiteral("attach"), Json{{"state", *state}}, [self, failed](const CallResult& r) {
      if (!self) return;
      if (!r.ok()) return failed(r.error);
      if (self->_editor) self->_editor->releaseWindowOwnership();
      self->closeEditorWindow();
    });
  });
}

void NoteEditorWindowApp::onWindowClose() {
  if (_closeRequested || !_data.is_object())
    closeEditorWindow();
  else
    finishEditing(false);
}

void NoteEditorWindowApp::closeEditorWindow() {
  if (_closing) return;
  _closeRequested = true;
  _closing = true;
  if (_editor) _editor->releaseWindowOwnership();
  // On the next turn: the answer to "abort" or "disposeEditor" leaves first.
  QPointer<NoteEditorWindowApp> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->closeWindow) return;
    const QString error = self->closeWindow();
    if (!self || error.isEmpty()) return;
    self->_closing = false;
    logLine(QStringLiteral("关闭便签窗口失败：") + error);
    self->setMessage(QStringLiteral("窗口未能关闭，请重试"));
  });
}

bool NoteEditorWindowApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window() && watched != this && event->type() == QEvent::Close && !_closing) {
    event->ignore();
    onWindowClose();
    return true;
  }
  if (watched->objectName() == QLatin1String("note_window_title_bar") && event->type() == QEvent::Resize) {
    auto* bar = static_cast<QWidget*>(watched);
    _actions->adjustSize();
    _actions->move(bar->width() - 8 - _actions->width(), (bar->height() - _actions->height()) / 2);
  }
  if (watched->objectName() == QLatin1String("note_window_title_bar") && event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::LeftButton && window()->windowHandle()) window()->windowHandle()->startSystemMove();
  }
  return QWidget::eventFilter(watched, event);
}

void NoteEditorWindowApp::paintEvent(QPaintEvent*) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  QPainter p(this);
  const qint64 color = _data.is_object() ? json::optInt(_data.value("note", Json::object()), "color_value").value_or(0) : 0;
  p.fillRect(rect(), NoteRichEditor::colorsFor(s, color, true).page);
}

// The pin shows the window's state: filled, in the primary colour on a faint
// primary face while the window stays on top.
void NoteEditorWindowApp::buildPin() {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  OvAppBarActionOptions options;
  options.density = OvAppBarActionDensity::compact;
  if (_pinned) {
    options.foregroundColor = s.primary;
    options.backgroundColor = colorops::at(s.primary, 0.1);
  }
  auto* pin = OvAppBarActionButton::icon(
      _engine, OvIconSource(_pinned ? QStringLiteral("push_pin_filled") : QStringLiteral("push_pin_outlined")),
      _finishing ? std::function<void()>() : std::function<void()>([this] { togglePinned(); }),
      _pinned ? QStringLiteral("取消窗口置顶") : QStringLiteral("置顶窗口"), options, _actions);
  pin->setObjectName(QStringLiteral("note_window_pin"));
  pin->setProperty("pinned", _pinned);
  // The button's construction may have cached a plain interface before it had its name.
  if (QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(pin))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(plain));
  if (_pin) {
    delete _actionRow->replaceWidget(_pin, pin);  // the old button's layout item
    _pin->hide();
    _pin->deleteLater();
  } else {
    _actionRow->addWidget(pin);
  }
  _pin = pin;
  _pin->show();
}

void NoteEditorWindowApp::applyTheme() {
  buildPin();
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  _title->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurfaceVariant)));
  _loading->setColor(s.primary);
  _banner->setAttribute(Qt::WA_StyledBackground);
  _banner->setStyleSheet(QStringLiteral("#note_window_banner{background:%1;} QLabel{color:%2;}")
                             .arg(colorops::css(s.errorContainer), colorops::css(s.onErrorContainer)));
  update();
}

QWidget* createNoteEditorWindowApp(Engine& engine, std::function<QString()> closeWindow) {
  auto* app = new NoteEditorWindowApp(engine);
  if (closeWindow) app->closeWindow = std::move(closeWindow);
  return app;
}

// ---- moving the note to another group ----

namespace {

constexpr quint32 kDefaultGroupBlue = 0xFF2196F3;

// One row of the group list: a coloured dot (or the new-group mark), the name
// and a check mark on the note's group.
class NoteWindowGroupRow final : public QAbstractButton {
 public:
  NoteWindowGroupRow(Engine& engine, const QString& name, std::optional<QColor> dot, bool current, QWidget* parent)
      : QAbstractButton(parent), _engine(engine), _dot(dot), _current(current) {
    setText(name);
    setAccessibleName(name);
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus()) {
      QColor hover = s.onSurface;
      hover.setAlphaF(0.06f);
      p.setPen(Qt::NoPen);
      p.setBrush(hover);
      p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    }
    if (_dot) {
      p.setPen(Qt::NoPen);
      p.setBrush(*_dot);
      p.drawEllipse(QRectF(14, height() / 2.0 - 6, 12, 12));
    } else {
      paintNoteFolderIcon(p, QRectF(11, height() / 2.0 - 9, 18, 18), s.primary);
    }
    p.setPen(_dot ? s.onSurface : s.primary);
    p.setFont(_engine.get<ThemeProvider>().font(14, _current ? 600 : 400));
    p.drawText(QRectF(38, 0, width() - 76, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(text(), Qt::ElideRight, width() - 76));
    if (_current) paintOvIcon(p, OvIcon::check, QRectF(width() - 32, height() / 2.0 - 9, 18, 18), s.primary);
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  Engine& _engine;
  std::optional<QColor> _dot;
  bool _current;
};

QColor groupDotColor(const Json& value) {
  const std::optional<qint64> color = value.is_number_integer() ? std::optional<qint64>(value.get<qint64>()) : std::nullopt;
  return QColor::fromRgba(color && *color != 0 ? quint32(*color) : kDefaultGroupBlue);
}

}  // namespace

std::pair<QString, std::optional<QColor>> NoteEditorWindowApp::groupLabel() const {
  if (!_data.is_object()) return {QStringLiteral("默认"), std::nullopt};
  const QString group = json::optString(_data, "group").value_or(QString());
  for (const Json& entry : _data.value("groups", Json::array()))
    if (entry.is_object() && json::optString(entry, "uuid").value_or(QString()) == group)
      return {json::optString(entry, "name").value_or(QString()), groupDotColor(entry.value("color", Json()))};
  const QString fallback = json::optString(_data, "defaultGroupName").value_or(QStringLiteral("默认"));
  if (group.isEmpty()) return {fallback, groupDotColor(_data.value("defaultGroupColor", Json()))};
  return {fallback, std::nullopt};
}

void NoteEditorWindowApp::moveToGroup() {
  if (!_data.is_object() || !_editor || _groupDialog) return;
  const QString current = json::optString(_data, "group").value_or(QString());
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("note_window_group_list"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(list);
  scroll->setFixedSize(320, 300);
  styleOvScrollArea(_engine, scroll);
  QPointer<NoteEditorWindowApp> self(this);
  OvModalDialog* dialog = CommonDialog::show(
      _engine, _editor, scroll, {.titleText = QStringLiteral("移动到分组"), .width = 360},
      [self](std::optional<QVariant> chosen) {
        if (!self || !chosen) return;
        const QString uuid = chosen->toString();
        self->call(QStringLiteral("group"), Json{{"uuid", uuid.toStdString()}}, [self](const CallResult& r) {
          if (!self) return;
          if (!r.ok()) {
            self->_engine.get<AdaptiveOperationFeedback>().error(self, QStringLiteral("移动未完成，请重试：") + r.error);
            return;
          }
          if (const auto snapshot = NoteEditorWindow::noteWindowMap(r.value)) self->takeSnapshot(*snapshot);
        });
      });
  _groupDialog = dialog;
  QPointer<OvModalDialog> guard(dialog);
  auto* create = new NoteWindowGroupRow(_engine, QStringLiteral("新建分组"), std::nullopt, false, list);
  create->setObjectName(QStringLiteral("note_window_new_group"));
  connect(create, &QAbstractButton::clicked, this, [self, guard] {
    if (!self) return;
    NoteGroupDialogs::NameEditorOptions options;
    options.onCreate = [self](const QString& name, qint64 color, std::function<void(QString, QString)> answer) {
      if (!self) return answer({}, QStringLiteral("独立编辑器已关闭"));
      self->call(QStringLiteral("createGroup"), Json{{"name", name.toStdString()}, {"color", color}},
                 [self, answer](const CallResult& r) {
                   if (!r.ok()) return answer({}, r.error);
                   const auto snapshot = NoteEditorWindow::noteWindowMap(r.value);
                   if (self && snapshot) self->takeSnapshot(*snapshot);
                   answer(snapshot ? json::optString(*snapshot, "createdUuid").value_or(QString()) : QString(), {});
                 });
    };
    NoteGroupDialogs::showNoteGroupNameEditor(self->_engine, guard ? static_cast<QWidget*>(guard) : self.data(),
                                              std::move(options), [guard](std::optional<QString> uuid) {
                                                if (uuid && guard) guard->closeWith(QVariant(*uuid));
                                              });
  });
  column->addWidget(create);
  auto* line = new QWidget(list);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:%1;").arg(
      colorops::css(colorops::at(_engine.get<ThemeProvider>().scheme().outlineVariant, 0.6))));
  column->addWidget(line);
  const auto addRow = [this, list, column, &current, guard](const QString& uuid, const QString& name, const QColor& color) {
    auto* row = new NoteWindowGroupRow(_engine, name, color, uuid == current, list);
    row->setObjectName(QStringLiteral("note_window_group_") + (uuid.isEmpty() ? QStringLiteral("default") : uuid));
    connect(row, &QAbstractButton::clicked, row, [guard, uuid] {
      if (guard) guard->closeWith(QVariant(uuid));
    });
    column->addWidget(row);
  };
  addRow(QString(), json::optString(_data, "defaultGroupName").value_or(QStringLiteral("默认")),
         groupDotColor(_data.value("defaultGroupColor", Json())));
  for (const Json& entry : _data.value("groups", Json::array())) {
    if (!entry.is_object()) continue;
    addRow(json::optString(entry, "uuid").value_or(QString()), json::optString(entry, "name").value_or(QString()),
           groupDotColor(entry.value("color", Json())));
  }
  column->addStretch(1);
}
