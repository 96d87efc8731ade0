#include "note/ui/note_actions.h"

#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "engine/engine.h"
#include "note/note_editor_labels.h"
#include "note/note_list_state.h"
#include "note/note_manager.h"
#include "picker/tag_item.h"
#include "picker/ui/color_picker.h"
#include "picker/ui/quick_date_picker.h"
#include "picker/ui/tag_picker.h"

#include <QPointer>

#include <memory>

const QList<quint32>& NoteActions::palette() {
  static const QList<quint32> colors = {0xFFFFF9C4, 0xFFFFE0B2, 0xFFFFCCBC, 0xFFF8BBD0, 0xFFE1BEE7,
                                        0xFFD1C4E9, 0xFFC5CAE9, 0xFFBBDEFB, 0xFFB3E5FC, 0xFFB2EBF2,
                                        0xFFB2DFDB, 0xFFC8E6C9, 0xFFDCEDC8, 0xFFF0F4C3, 0xFFFFECB3};
  return colors;
}

QString NoteActions::getNoteDateDisplay(Engine& engine, const NoteItem& note) {
  return NoteListText::dateDisplay(note, DateTime::now(engine.clock()));
}

void NoteActions::setField(Engine& engine, qint64 id, const NoteChanges& changes,
                           std::function<void(const QString&)> done) {
  engine.get<NoteManager>().updateFields(id, changes, {}, [done](std::optional<NoteItem>, const QString& error) {
    if (done) done(error);
  });
}

void NoteActions::retagNotes(Engine& engine, const QString& from, const QString& to,
                             std::function<void(const QString&)> done) {
  QList<qint64> ids;
  for (const NotePtr& n : engine.get<NoteManager>().notes())
    if (n->tag == from) ids << n->id;
  auto next = std::make_shared<std::function<void(int)>>();
  *next = [&engine, ids, to, done, next](int i) {
    if (i >= ids.size()) {
      if (done) done({});
      *next = nullptr;  // break the cycle
      return;
    }
    NoteChanges changes;
    changes.tag = to;
    setField(engine, ids[i], changes, [done, next, i](const QString& error) {
      if (!error.isEmpty()) {
        if (done) done(error);
        *next = nullptr;
        return;
      }
      (*next)(i + 1);
    });
  };
  (*next)(0);
}

void NoteActions::showDatePicker(Engine& engine, QWidget* context, const NoteItem& note,
                                 std::function<void()> onChanged) {
  const bool dated = note.year > 0 && note.month > 0 && note.day > 0;
  const std::optional<DateTime> initial =
      dated ? std::optional<DateTime>(DateTime::local(note.year, note.month, note.day)) : std::nullopt;
  const qint64 id = note.id;
  QPointer<QWidget> ctx(context);
  showQuickDatePicker(
      engine, context, initial,
      [&engine, id, ctx, onChanged](std::optional<QuickDatePickerResult> result) {
        if (!result || (!result->cleared && !result->date)) return;
        NoteChanges changes;
        const std::optional<DateTime> day = result->cleared ? std::nullopt : result->date;
        changes.year = day ? day->year() : 0;
        changes.month = day ? day->month() : 0;
        changes.day = day ? day->day() : 0;
        const QString notice = day ? QStringLiteral("已设置笔记日期: ") +
                                         NoteEditorLabels::dayWithLunar(day->year(), day->month(), day->day())
                                   : QStringLiteral("已清除笔记日期");
        setField(engine, id, changes, [&engine, ctx, onChanged, notice](const QString& error) {
          if (!error.isEmpty()) {
            if (ctx) engine.get<AdaptiveOperationFeedback>().error(ctx, QStringLiteral("保存未完成，请重试"));
            return;
          }
          if (onChanged) onChanged();
          if (ctx) engine.get<AdaptiveOperationFeedback>().show(ctx, notice, AdaptiveOperationFeedbackType::info, 2000);
        });
      },
      dated);
}

void NoteActions::showColorPicker(Engine& engine, QWidget* context, const NoteItem& note,
                                  std::function<void()> onChanged) {
  ColorPicker::Options options;
  options.availableColors = QList<QColor>();
  for (quint32 c : palette()) options.availableColors->append(QColor::fromRgba(c));
  if (note.colorValue != 0) options.initColor = QColor::fromRgba(quint32(note.colorValue));
  const qint64 id = note.id;
  const auto store = [&engine, id, onChanged](qint64 color) {
    NoteChanges changes;
    changes.colorValue = color;
    setField(engine, id, changes, [onChanged](const QString& error) {
      if (error.isEmpty() && onChanged) onChanged();
    });
  };
  ColorPicker::show(
      engine, context, [store](const QColor& c) { store(qint64(c.rgba())); }, [store] { store(0); }, options);
}

void NoteActions::showTagPicker(Engine& engine, QWidget* context, const NoteItem& note, std::function<void()> onChanged) {
  std::vector<TagItemPtr> items;
  for (const auto& choice : NoteListText::tagChoices(engine.get<NoteManager>().notes(), note.tag)) {
    TagItem::Options o;
    o.select = choice.selected;
    items.push_back(std::make_shared<TagItem>(choice.name, o));
  }
  TagPickerModel::Config config;
  config.hintText = QStringLiteral("搜索或创建标签");
  config.title = QStringLiteral("选择标签");
  config.initSelect = note.tag.isEmpty() ? QStringList() : QStringList{note.tag};
  const qint64 id = note.id;
  QPointer<QWidget> ctx(context);
  auto setTag = [&engine, id, onChanged](const QString& tag, std::function<void(bool)> answer) {
    NoteChanges changes;
    changes.tag = tag;
    setField(engine, id, changes, [onChanged, answer](const QString& error) {
      if (error.isEmpty() && onChanged) onChanged();
      if (answer) answer(error.isEmpty());
    });
  };
  TagPickerModel::Callbacks callbacks;
  callbacks.onSelect = [setTag](const QStringList& names, TagPickerModel::Done done) {
    setTag(names.isEmpty() ? QString() : names.first(), [done](bool) {
      if (done) done();
    });
  };
  callbacks.onCreate = [setTag](const QString& name, std::function<void(bool)> answer) { setTag(name, answer); };
  callbacks.onRename = [&engine, ctx, onChanged](const QString& from, const QString& to, std::function<void(bool)> answer) {
    retagNotes(engine, from, to, [&engine, ctx, onChanged, answer](const QString& error) {
      if (!error.isEmpty() && ctx) engine.get<AdaptiveOperationFeedback>().error(ctx, QStringLiteral("重命名标签未完成，请重试"));
      if (error.isEmpty() && onChanged) onChanged();
      if (answer) answer(error.isEmpty());
    });
  };
  callbacks.onRemove = [&engine, ctx, onChanged](const QString& name, std::function<void(bool)> answer) {
    if (!ctx) {
      if (answer) answer(false);
      return;
    }
    CommonDialog::confirmDelete(
        engine, ctx,
        QStringLiteral("确定要删除标签「") + name + QStringLiteral("」吗？\n这将清空所有笔记中的该标签。"),
        QStringLiteral("删除标签"), [&engine, ctx, name, onChanged, answer](bool confirmed) {
          if (!confirmed) {
            if (answer) answer(false);
            return;
          }
          retagNotes(engine, name, QString(), [&engine, ctx, onChanged, answer](const QString& error) {
            if (!error.isEmpty() && ctx)
              engine.get<AdaptiveOperationFeedback>().error(ctx, QStringLiteral("删除标签未完成，请重试"));
            if (error.isEmpty() && onChanged) onChanged();
            if (answer) answer(error.isEmpty());
          });
        });
  };
  TagPicker::show(engine, context, std::move(items), config, std::move(callbacks));
}
