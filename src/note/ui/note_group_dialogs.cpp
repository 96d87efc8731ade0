#include "note/ui/note_group_dialogs.h"

#include "app/theme/theme_provider.h"
#include "common/ov_menu.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/custom_color_picker_dialog.h"
#include "common/ui/name_color_form.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "engine/engine.h"
#include "note/note_group_manager.h"
#include "note/note_list_actions.h"
#include "note/note_list_state.h"
#include "note/ui/note_group_navigator.h"
#include "utils/color_ops.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace NoteGroupDialogs {

namespace {

void groupError(Engine& engine, const QPointer<QWidget>& context, const QString& text) {
  if (context) engine.get<AdaptiveOperationFeedback>().error(context, text);
}

// Runs `then` once the groups are loaded; a failed load says so and runs nothing.
void afterGroupsLoaded(Engine& engine, QWidget* context, std::function<void()> then) {
  QPointer<QWidget> ctx(context);
  engine.get<NoteGroupManager>().init([&engine, ctx, then = std::move(then)](const QString& error) {
    if (!ctx) return;
    if (!error.isEmpty()) return groupError(engine, ctx, QStringLiteral("分组加载未完成，请重试"));
    then();
  });
}

// A colour palette in a small pop-up at `globalPos`; closes on a choice.
class GroupColorPopup final : public QWidget {
 public:
  GroupColorPopup(Engine& engine, QWidget* context, const QColor& current, std::function<void(const QColor&)> picked)
      : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("note_group_color_popup"));
    const ColorScheme& s = engine.get<ThemeProvider>().scheme();
    setStyleSheet(QStringLiteral("#note_group_color_popup{background:%1;border:1px solid %2;border-radius:10px;}")
                      .arg(colorops::css(s.surfaceContainerHigh), colorops::css(s.outlineVariant)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto shared = std::make_shared<std::function<void(const QColor&)>>(std::move(picked));
    auto* palette = new CommonColorPalette(
        engine, current,
        [this, shared](const QColor& c) {
          close();
          if (*shared) (*shared)(c);
        },
        this);
    // The custom-colour dialog outlives the pop-up, which closes as the dialog takes the focus.
    QPointer<QWidget> ctx(context);
    palette->setCustomDialog([&engine, this, ctx, shared](QWidget*, const QColor& initial,
                                                          std::function<void(std::optional<QColor>)>) {
      close();
      if (!ctx) return;
      showCustomColorPickerDialog(engine, ctx, initial, [shared](std::optional<QColor> c) {
        if (c && *shared) (*shared)(*c);
      });
    });
    layout->addWidget(palette);
    setFixedWidth(224);
    setFixedHeight(palette->heightForWidth(200) + 24);
  }
};

void showColorPopup(Engine& engine, QWidget* context, const QPoint& globalPos, const QColor& current,
                    std::function<void(const QColor&)> picked) {
  auto* popup = new GroupColorPopup(engine, context, current, std::move(picked));
  popup->move(globalPos);
  popup->show();
}

// The name-and-colour form of a group (or of the default group).
class NoteGroupNameForm final : public OvWidget {
 public:
  NoteGroupNameForm(Engine& engine, NameEditorOptions options, std::optional<qint64> accountToken)
      : OvWidget(engine), _options(std::move(options)), _accountToken(accountToken) {
    const ColorScheme& s = scheme();
    const auto& item = _options.item;
    _initialName = item ? item->name() : QString();
    _initialColor = item ? item->colorValue() : NoteGroupEntry::fallbackColor;
    _color = _initialColor;
    auto* label = new QLabel(QStringLiteral("分组名称"));
    label->setFont(uiFont(12));
    label->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurfaceVariant)));
    _name = new QLineEdit(_initialName);
    _name->setObjectName(QStringLiteral("note_group_name"));
    _name->setFont(uiFont(14));
    _name->setMaxLength(80);
    styleOvLineEdit(engine, _name);
    connect(_name, &QLineEdit::returnPressed, this, [this] { save(); });
    _error = new QLabel;
    _error->setObjectName(QStringLiteral("note_group_name_error"));
    _error->setFont(uiFont(12));
    _error->setWordWrap(true);
    _error->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.error)));
    _error->hide();
    _form = new NameColorForm(
        engine, {label, _name, _error}, QColor::fromRgba(_color), [this](const QColor& c) { _color = c.rgba(); },
        [this] { save(); });
    if (item && item->isDefaults()) _form->setNote(QStringLiteral("未指定分组的便签会归入此处"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_form);
    _name->setFocus(Qt::OtherFocusReason);
  }

  [[nodiscard]] QLineEdit* nameField() const { return _name; }
  [[nodiscard]] QLabel* errorLabel() const { return _error; }

  void save() {
    if (_saving) return;
    const QString text = _name->text();
    if (text.trimmed().isEmpty()) return showError(QStringLiteral("请输入分组名称"));
    setSaving(true);
    showError({});
    QPointer<NoteGroupNameForm> self(this);
    auto finish = [self](const QString& uuid, const QString& error) {
      if (!self) return;
      if (!error.isEmpty()) {
        self->setSaving(false);
        return self->showError(nameEditorError(error));
      }
      if (auto* dialog = OvModalDialog::of(self)) dialog->closeWith(QVariant(uuid));
    };
    auto& groups = engine().get<NoteGroupManager>();
    const auto& item = _options.item;
    if (item && item->isDefaults()) {
      const std::optional<QString> name =
          text.trimmed() == _initialName ? std::nullopt : std::optional<QString>(text);
      const std::optional<qint64> color = _color == _initialColor ? std::nullopt : std::optional<qint64>(_color);
      groups.updateDefaultGroup(color, _accountToken, name, [finish](const QString& e) { finish(QString(), e); });
    } else if (!item) {
      if (_options.onCreate)
        _options.onCreate(text, _color, finish);
      else
        groups.createGroup(text, _color, finish);
    } else {
      const QString uuid = item->uuid();
      groups.updateGroup(uuid, text, _color, [finish, uuid](const QString& e) { finish(uuid, e); });
    }
  }

 private:
  void showError(const QString& text) {
    _error->setText(text);
    _error->setVisible(!text.isEmpty());
  }
  void setSaving(bool saving) {
    _saving = saving;
    _form->setSaving(saving);
    _name->setEnabled(!saving);
    if (auto* dialog = OvModalDialog::of(this)) dialog->setDismissible(!saving);
  }

  NameEditorOptions _options;
  std::optional<qint64> _accountToken;
  QString _initialName;
  quint32 _initialColor = 0;
  quint32 _color = 0;
  bool _saving = false;
  QLineEdit* _name;
  QLabel* _error;
  NameColorForm* _form;
};

}  // namespace

QString nameEditorError(const QString& managerError) {
  static const QStringList formatErrors = {QStringLiteral("分组名称需要 1–80 个字符"),
                                           QStringLiteral("请选择不透明的分组颜色")};
  return formatErrors.contains(managerError) ? managerError : QStringLiteral("保存未完成，请重试");
}

void showNoteGroupPicker(Engine& engine, QWidget* context, const std::optional<QString>& selected, const QString& title,
                         bool allowAll, std::function<void(std::optional<NoteGroupSelection>)> done) {
  QPointer<QWidget> ctx(context);
  engine.get<NoteGroupManager>().init([&engine, ctx, selected, title, allowAll, done](const QString& error) {
    if (!error.isEmpty()) {
      groupError(engine, ctx, QStringLiteral("分组加载未完成，请重试"));
      if (done) done(std::nullopt);
      return;
    }
    if (!ctx) {
      if (done) done(std::nullopt);
      return;
    }
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    auto* navigator = new NoteGroupNavigator(engine, title, allowAll);
    navigator->setObjectName(QStringLiteral("note_group_picker"));
    navigator->setSelected(selected);
    const QScreen* screen = ctx->screen();
    const double screenHeight = screen ? screen->availableGeometry().height() : 800;
    navigator->setFixedHeight(int(std::min(480.0, 0.72 * std::max(0.0, screenHeight))));
    CommonDialog::ShowOptions options;
    options.width = 420;
    options.titlePadding = 0;
    auto* dialog = CommonDialog::show(engine, ctx, navigator, options, [done](std::optional<QVariant> result) {
      if (!done) return;
      if (!result) return done(std::nullopt);
      NoteGroupSelection selection;
      if (!result->isNull()) selection.uuid = result->toString();
      done(selection);
    });
    QPointer<OvModalDialog> guard(dialog);
    navigator->onSelected = [guard](const std::optional<QString>& uuid) {
      if (guard) guard->closeWith(uuid ? QVariant(*uuid) : QVariant());
    };
  });
}

void moveNotesToGroup(Engine& engine, QWidget* context, const QList<NoteItem>& notes, std::function<void(bool)> done) {
  if (notes.isEmpty()) {
    if (done) done(false);
    return;
  }
  auto& groups = engine.get<NoteGroupManager>();
  const QString current = groups.groupFor(notes.first());
  QPointer<QWidget> ctx(context);
  showNoteGroupPicker(
      engine, context, current, NoteListText::moveTitle(int(notes.size())), false,
      [&engine, ctx, notes, done](std::optional<NoteGroupSelection> picked) {
        if (!picked) {
          if (done) done(false);
          return;
        }
        const QString target = picked->uuid.value_or(QString());
        engine.get<NoteGroupManager>().assign(notes, target, [&engine, ctx, target, done](const QString& error) {
          if (!error.isEmpty()) {
            groupError(engine, ctx, QStringLiteral("移动未完成，请重试"));
            if (done) done(false);
            return;
          }
          if (ctx)
            engine.get<AdaptiveOperationFeedback>().success(
                ctx, QStringLiteral("已移至") + engine.get<NoteGroupManager>().pathFor(target));
          if (done) done(true);
        });
      });
}

void showNoteGroupNameEditor(Engine& engine, QWidget* context, NameEditorOptions options,
                             std::function<void(std::optional<QString>)> done) {
  auto& groups = engine.get<NoteGroupManager>();
  if (options.defaultGroup) {
    Json data = Json::object();
    data["entity_type"] = "defaults";
    data["name"] = groups.defaultGroupName().toStdString();
    data["color"] = qint64(groups.defaultGroupColor());
    NoteGroupEntry entry;
    entry.data = data;
    options.item = entry;
  }
  const bool defaults = options.item && options.item->isDefaults();
  const std::optional<qint64> token = defaults ? std::optional<qint64>(groups.accountToken()) : std::nullopt;
  const QString title = defaults ? QStringLiteral("编辑默认分组")
                                 : (options.item ? QStringLiteral("编辑分组") : QStringLiteral("新建分组"));
  auto* form = new NoteGroupNameForm(engine, std::move(options), token);
  CommonDialog::showForm(engine, context, title, form, [done](std::optional<QVariant> result) {
    if (!done) return;
    done(result && result->typeId() == QMetaType::QString ? std::optional<QString>(result->toString()) : std::nullopt);
  });
}

void showNoteGroupContextMenu(Engine& engine, QWidget* context, const NoteGroupEntry& group, const QPoint& globalPos,
                              std::function<void(const QString&)> onDeleted) {
  const QString uuid = group.uuid();
  QList<OvMenuSection> sections;
  OvMenuSection actions;
  actions.items << OvMenuItem{.value = QStringLiteral("edit"), .icon = OvIcon::edit, .label = QStringLiteral("编辑")};
  actions.items << OvMenuItem{.value = QStringLiteral("up"), .icon = OvIcon::chevronUp, .label = QStringLiteral("上移")};
  actions.items << OvMenuItem{.value = QStringLiteral("down"), .icon = OvIcon::chevronDown,
                              .label = QStringLiteral("下移")};
  actions.items << OvMenuItem{.value = QStringLiteral("delete"), .icon = OvIcon::deleteOutline,
                              .label = QStringLiteral("删除分组"), .destructive = true};
  sections << actions;
  OvMenuSection colour;
  colour.items << OvMenuItem{.value = QStringLiteral("color"), .icon = OvIcon::circle,
                             .iconColor = QColor::fromRgba(group.colorValue()), .label = QStringLiteral("分组颜色")};
  sections << colour;
  QPointer<QWidget> ctx(context);
  OvStyledMenu::Options options;
  options.width = 224;
  ContextMenuHelper::showStyledMenu(
      engine, context, sections, globalPos,
      [&engine, ctx, uuid, globalPos, fallback = group, onDeleted](std::optional<QVariant> value) {
        if (!value || !ctx) return;
        auto& groups = engine.get<NoteGroupManager>();
        const QString action = value->toString();
        const auto current = groups.group(uuid);
        if (action == QLatin1String("color")) {
          showColorPopup(engine, ctx, globalPos, QColor::fromRgba((current ? *current : fallback).colorValue()),
                         [&engine, ctx, uuid](const QColor& c) {
                           const auto g = engine.get<NoteGroupManager>().group(uuid);
                           if (!g || g->isDeleted) return;
                           engine.get<NoteGroupManager>().updateGroup(uuid, g->name(), c.rgba(),
                                                                     [&engine, ctx](const QString& e) {
                                                                       if (!e.isEmpty())
                                                                         groupError(engine, ctx,
                                                                                    QStringLiteral("修改分组颜色未完成，请重试"));
                                                                     });
                         });
          return;
        }
        if (!current || current->isDeleted) return;
        if (action == QLatin1String("edit")) {
          NameEditorOptions options;
          options.item = *current;
          showNoteGroupNameEditor(engine, ctx, options, {});
        } else if (action == QLatin1String("delete")) {
          const QString parent = current->parentUuid();
          CommonDialog::confirmDelete(
              engine, ctx,
              QStringLiteral("删除「") + current->name() + QStringLiteral("」后，便签和子分组将移到上一级，便签内容会保留。"),
              QStringLiteral("删除分组"), [&engine, ctx, uuid, parent, onDeleted](bool confirmed) {
                if (!confirmed) return;
                engine.get<NoteGroupManager>().deleteGroup(uuid, [&engine, ctx, parent, onDeleted](const QString& e) {
                  if (!e.isEmpty()) return groupError(engine, ctx, QStringLiteral("删除分组未完成，请重试"));
                  if (onDeleted) onDeleted(parent);
                });
              });
        } else if (action == QLatin1String("up") || action == QLatin1String("down")) {
          engine.get<NoteGroupManager>().moveGroup(uuid, action == QLatin1String("up") ? -1 : 1,
                                                   [&engine, ctx](const QString& e) {
                                                     if (!e.isEmpty())
                                                       groupError(engine, ctx, QStringLiteral("调整顺序未完成，请重试"));
                                                   });
        }
      },
      options);
}

void showDefaultNoteGroupMenu(Engine& engine, QWidget* context, const QPoint& globalPos) {
  afterGroupsLoaded(engine, context, [&engine, ctx = QPointer<QWidget>(context), globalPos] {
    auto& groups = engine.get<NoteGroupManager>();
    const qint64 token = groups.accountToken();
    QList<OvMenuSection> sections;
    OvMenuSection edit;
    edit.items << OvMenuItem{.value = QStringLiteral("edit"), .icon = OvIcon::edit,
                             .label = QStringLiteral("编辑名称和颜色")};
    sections << edit;
    OvMenuSection colour;
    colour.title = groups.defaultGroupName();
    colour.items << OvMenuItem{.value = QStringLiteral("color"), .icon = OvIcon::circle,
                               .iconColor = QColor::fromRgba(groups.defaultGroupColor()),
                               .label = QStringLiteral("分组颜色")};
    sections << colour;
    ContextMenuHelper::showStyledMenu(engine, ctx, sections, globalPos,
                                      [&engine, ctx, token, globalPos](std::optional<QVariant> value) {
                                        if (!value || !ctx) return;
                                        auto& g = engine.get<NoteGroupManager>();
                                        if (value->toString() == QLatin1String("color")) {
                                          showColorPopup(engine, ctx, globalPos, QColor::fromRgba(g.defaultGroupColor()),
                                                         [&engine, ctx, token](const QColor& c) {
                                                           engine.get<NoteGroupManager>().updateDefaultGroup(
                                                               qint64(c.rgba()), token, std::nullopt,
                                                               [&engine, ctx](const QString& e) {
                                                                 if (!e.isEmpty())
                                                                   groupError(engine, ctx,
                                                                              QStringLiteral("修改默认分组颜色未完成，请重试"));
                                                               });
                                                         });
                                          return;
                                        }
                                        if (g.accountToken() != token) return;
                                        NameEditorOptions options;
                                        options.defaultGroup = true;
                                        showNoteGroupNameEditor(engine, ctx, options, {});
                                      });
  });
}

void showNoteGroupDropdown(Engine& engine, QWidget* context, const QPoint& globalPos, const QString& selectedUuid,
                           std::function<void(std::optional<NoteGroupSelection>)> done) {
  QPointer<QWidget> ctx(context);
  engine.get<NoteGroupManager>().init([&engine, ctx, globalPos, selectedUuid, done](const QString& error) {
    if (!error.isEmpty()) {
      groupError(engine, ctx, QStringLiteral("分组加载未完成，请重试"));
      if (done) done(std::nullopt);
      return;
    }
    if (!ctx) {
      if (done) done(std::nullopt);
      return;
    }
    auto& groups = engine.get<NoteGroupManager>();
    const qint64 token = groups.accountToken();
    const QList<NoteGroupEntry> list = groups.groups();
    OvMenuSection section;
    section.title = QStringLiteral("便签分组");
    const auto entry = [&](const QString& value, quint32 color, const QString& label) {
      OvMenuItem item;
      item.value = value;
      item.icon = OvIcon::circle;
      item.iconColor = QColor::fromRgba(color);
      item.label = label;
      item.checked = value == selectedUuid;
      item.maxLines = 1;
      item.height = 44;
      return item;
    };
    section.items << entry(QString(), groups.defaultGroupColor(), groups.defaultGroupName());
    for (const NoteGroupEntry& g : list) section.items << entry(g.uuid(), g.colorValue(), groups.pathFor(g.uuid()));
    OvMenuSection create;
    create.items << OvMenuItem{.value = QStringLiteral("\x01create"), .icon = OvIcon::plus,
                               .label = QStringLiteral("新建分组"), .height = 44};
    const QScreen* screen = ctx->screen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    const auto geometry = NoteListText::dropdownGeometry(globalPos.y() - area.top(), int(list.size()), area.height(),
                                                         0, 0, 0);
    OvStyledMenu::Options options;
    options.maxHeight = geometry.height;
    ContextMenuHelper::showStyledMenu(
        engine, ctx, {section, create}, QPoint(globalPos.x(), area.top() + int(geometry.top)),
        [&engine, ctx, token, done](std::optional<QVariant> value) {
          auto& g = engine.get<NoteGroupManager>();
          if (!value || !ctx || g.accountToken() != token) {
            if (done) done(std::nullopt);
            return;
          }
          const QString v = value->toString();
          if (v != QLatin1String("\x01create")) {
            if (done) done(NoteGroupSelection{v});
            return;
          }
          showNoteGroupNameEditor(engine, ctx, {}, [&engine, token, done](std::optional<QString> uuid) {
            if (!done) return;
            if (uuid && engine.get<NoteGroupManager>().accountToken() == token)
              done(NoteGroupSelection{*uuid});
            else
              done(std::nullopt);
          });
        },
        options);
  });
}


}  // namespace NoteGroupDialogs
