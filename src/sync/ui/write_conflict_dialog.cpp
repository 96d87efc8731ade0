#include "sync/ui/write_conflict_dialog.h"

#include "app/theme/theme_provider.h"
#include "common/color_ops.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "engine/engine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* conflictLabel(Engine& engine, QWidget* parent, double size, int weight, const QColor& color) {
  auto* label = new QLabel(parent);
  label->setFont(engine.get<ThemeProvider>().font(size, weight));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

}  // namespace

WriteConflictView::WriteConflictView(Engine& engine, SyncQueueEntryPtr entry, QWidget* parent)
    : QWidget(parent), _engine(engine), _entry(std::move(entry)) {
  setObjectName(QStringLiteral("write_conflict_view"));
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  const QColor muted = s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  QLabel* intro = conflictLabel(engine, this, 13, 400, muted);
  intro->setText(QStringLiteral("这个日程在本机和日历服务器上都被修改过。请选择保留哪一个版本，另一个将被替换。"));
  column->addWidget(intro);

  auto* sides = new QHBoxLayout;
  sides->setSpacing(12);
  const auto side = [&](const QString& heading, QLabel*& body) {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("write_conflict_side"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#write_conflict_side { background: %1; border-radius: 8px; }")
                           .arg(at(s.onSurface, 0.05).name(QColor::HexArgb)));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(12, 10, 12, 12);
    inner->setSpacing(6);
    QLabel* title = conflictLabel(engine, box, 12, 600, s.primary);
    title->setText(heading);
    inner->addWidget(title);
    body = conflictLabel(engine, box, 13, 400, s.onSurface);
    inner->addWidget(body);
    inner->addStretch();
    sides->addWidget(box, 1);
  };
  side(QStringLiteral("本机版本"), _local);
  side(QStringLiteral("服务器版本"), _server);
  column->addLayout(sides);

  _status = conflictLabel(engine, this, 12, 500, s.error);
  _status->hide();
  column->addWidget(_status);

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  _keepServer = new OvButton(engine, OvButton::Kind::outlined, QStringLiteral("采用服务器版本"), this);
  _keepLocal = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("保留本机版本"), this);
  _keepServer->setObjectName(QStringLiteral("write_conflict_keep_server"));
  _keepLocal->setObjectName(QStringLiteral("write_conflict_keep_local"));
  _keepServer->setEnabled(false);
  _keepLocal->setEnabled(false);
  actions->addWidget(_keepServer);
  actions->addWidget(_keepLocal);
  column->addLayout(actions);

  _server->setText(QStringLiteral("正在读取服务器版本…"));
  if (const auto* queued = dynamic_cast<const EventSyncEntry*>(_entry.get());
      queued && queued->snapshot && _entry->operationType != SyncOperationType::remove)
    _local->setText(EventWriteConflicts::describe(*queued->snapshot).join(u'\n'));

  connect(_keepLocal, &QPushButton::clicked, this, [this] {
    if (!_versions) return;
    _engine.get<EventWriteConflicts>().keepLocal(_entry, _versions->server);
    Q_EMIT settled();
  });
  connect(_keepServer, &QPushButton::clicked, this, [this] { takeServer(); });

  QPointer<WriteConflictView> self(this);
  _engine.get<EventWriteConflicts>().read(_entry).then([self](std::optional<EventWriteConflicts::Versions> versions) {
    if (self) self->showVersions(std::move(versions));
  });
}

void WriteConflictView::showVersions(std::optional<EventWriteConflicts::Versions> versions) {
  using State = CalendarProvider::ServerCopy::State;
  if (!versions) {
    _server->setText(QString());
    _status->setText(QStringLiteral("这个冲突已不存在。"));
    _status->show();
    return;
  }
  _local->setText(_entry->operationType == SyncOperationType::remove
                      ? QStringLiteral("已在本机删除。")
                      : EventWriteConflicts::describe(versions->local).join(u'\n'));
  switch (versions->server.state) {
    case State::read: _server->setText(EventWriteConflicts::describe(*versions->server.event).join(u'\n')); break;
    case State::gone: _server->setText(QStringLiteral("服务器上已没有这个日程（已在其他设备删除）。")); break;
    case State::unreadable:
      _server->setText(QString());
      _status->setText(versions->server.error);
      _status->show();
      return;
  }
  _versions = std::move(versions);
  _keepLocal->setEnabled(true);
  _keepServer->setEnabled(true);
}

void WriteConflictView::takeServer() {
  if (!_versions) return;
  _keepLocal->setEnabled(false);
  _keepServer->setEnabled(false);
  QPointer<WriteConflictView> self(this);
  _engine.get<EventWriteConflicts>().keepServer(_entry, _versions->server).then([self](const QString& error) {
    if (!self) return;
    if (error.isEmpty()) {
      Q_EMIT self->settled();
      return;
    }
    self->_status->setText(error);
    self->_status->show();
    self->_keepLocal->setEnabled(true);
    self->_keepServer->setEnabled(true);
  });
}

void openWriteConflictDialog(Engine& engine, QWidget* context, const SyncQueueEntryPtr& entry) {
  auto* view = new WriteConflictView(engine, entry);
  CommonDialog::ShowOptions options;
  options.titleText = QStringLiteral("处理写回冲突");
  options.width = 520;
  OvModalDialog* dialog = CommonDialog::show(engine, context, view, options);
  QObject::connect(view, &WriteConflictView::settled, dialog, [dialog] { dialog->closeWith(true); });
}
