#include "sync/ui/version_conflict_dialog.h"

#include "app/theme/theme_provider.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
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

VersionConflictView::VersionConflictView(Engine& engine, std::shared_ptr<VersionConflict> conflict, QWidget* parent)
    : QWidget(parent), _conflict(std::move(conflict)) {
  setObjectName(QStringLiteral("version_conflict_view"));
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  const QColor muted = s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  QLabel* intro = conflictLabel(engine, this, 13, 400, muted);
  intro->setText(_conflict->intro());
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
  _local->setText(_conflict->localPreview());

  connect(_keepLocal, &QPushButton::clicked, this, [this] { keep(true); });
  connect(_keepServer, &QPushButton::clicked, this, [this] { keep(false); });

  // The continuation holds the conflict: its read may outlive the view.
  QPointer<VersionConflictView> self(this);
  _conflict->read().then([self, conflict = _conflict](const VersionConflict::Reading& reading) {
    if (self) self->showReading(reading);
  });
}

void VersionConflictView::showReading(const VersionConflict::Reading& reading) {
  if (!reading.sides) {
    _server->setText(QString());
    _status->setText(reading.error.isEmpty() ? QStringLiteral("这个冲突已不存在。") : reading.error);
    _status->show();
    return;
  }
  _local->setText(reading.sides->local);
  _server->setText(reading.sides->server);
  _ready = true;
  setChoicesEnabled(true);
}

void VersionConflictView::setChoicesEnabled(bool enabled) {
  _keepLocal->setEnabled(enabled);
  _keepServer->setEnabled(enabled);
}

void VersionConflictView::keep(bool local) {
  if (!_ready) return;
  setChoicesEnabled(false);
  QPointer<VersionConflictView> self(this);
  (local ? _conflict->keepLocal() : _conflict->keepServer()).then([self, conflict = _conflict](const QString& error) {
    if (!self) return;
    if (error.isEmpty()) {
      Q_EMIT self->settled();
      return;
    }
    self->_status->setText(error);
    self->_status->show();
    self->setChoicesEnabled(true);
  });
}

void openVersionConflictDialog(Engine& engine, QWidget* context, std::shared_ptr<VersionConflict> conflict) {
  auto* view = new VersionConflictView(engine, std::move(conflict));
  CommonDialog::ShowOptions options;
  options.titleText = QStringLiteral("处理写回冲突");
  options.width = 520;
  OvModalDialog* dialog = CommonDialog::show(engine, context, view, options);
  dialog->setObjectName(QStringLiteral("version_conflict_dialog"));
  QObject::connect(view, &VersionConflictView::settled, dialog, [dialog] { dialog->closeWith(true); });
}
