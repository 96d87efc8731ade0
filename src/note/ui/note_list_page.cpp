#include "note/ui/note_list_page.h"
#include "app/theme/ui/image_theme_material.h"

#include "app/theme/color_scheme.h"
#include "app/theme/theme_provider.h"
#include "common/ov_menu.h"
#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_cross_fade.h"
#include "common/ui/ov_filter_active_banner.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_side_scroll_area.h"
#include "common/ui/ov_template_strip.h"
#include "common/ui/ov_view_mode_toggle.h"
#include "common/ui/sidebar_resize_handle.h"
#include "desktop/ui/desktop_list_detail.h"
#include "desktop/ui/desktop_list_header_layout.h"
#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "note/note_editor_window.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "note/note_rich_editor_state.h"
#include "note/note_templates.h"
#include "note/ui/note_actions.h"
#include "note/ui/note_editor_window_app.h"
#include "note/ui/note_group_dialogs.h"
#include "note/ui/note_list_view.h"
#include "note/ui/note_navigation_panel.h"
#include "note/ui/note_rich_editor.h"
#include "settings/settings_manager.h"
#include "user/ui/auth_helper.h"
#include "utils/color_ops.h"
#include "utils/log.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr const char* kNavigationWidthKey = "note_navigation_width";
// A change between list and grid cross-fades over this long.
constexpr int kNoteBodyModeFadeMs = 220;

QColor alphaOf(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

// A section header at `at`: a 3 × 14 accent bar, then the title in small semi-bold letters.
void paintNoteOverviewSection(QPainter& p, const ThemeProvider& theme, QPointF at, const QString& title) {
  const ColorScheme& s = theme.scheme();
  p.fillRect(QRectF(at.x(), at.y() + 3, 3, 14), s.primary);
  p.setFont(theme.font(13, 600));
  p.setPen(s.onSurface);
  p.drawText(QRectF(at.x() + 9, at.y(), 200, 20), Qt::AlignLeft | Qt::AlignVCenter, title);
}

// The overview of the detail pane: counts, quick creation and templates, the feature tiles.
class NoteOverviewCanvas final : public QWidget {
 public:
  NoteOverviewCanvas(Engine& engine, const NoteListState& state, std::function<void()> blank,
                     std::function<void(int)> fromTemplate, QWidget* parent)
      : QWidget(parent), _engine(engine), _state(state), _blank(std::move(blank)), _template(std::move(fromTemplate)) {
    setObjectName(QStringLiteral("note_overview"));
    // Its painted sections, for a screen reader.
    setAccessibleName(QStringList{QStringLiteral("快速新建"), QStringLiteral("功能速览")}.join(QLatin1Char(' ')));
    setMinimumHeight(560);
    // A button, not painted, so the keys and a screen reader reach it as a click does;
    // made before the strip below it, so Tab comes to it first.
    _blankButton = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("空白便签"), this);
    _blankButton->setObjectName(QStringLiteral("note_overview_blank"));
    _blankButton->setRadius(16);
    _blankButton->setFontSize(13);
    _blankButton->setCursor(Qt::PointingHandCursor);
    connect(_blankButton, &QPushButton::clicked, this, [this] {
      if (_blank) _blank();
    });
    const auto tintIcon = [this] {
      _blankButton->setIcon(QIcon(ovIconPixmap(OvIcon::plus, 16, _engine.get<ThemeProvider>().scheme().onPrimary)));
    };
    tintIcon();
    connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, _blankButton, tintIcon);
    QList<OvTemplateChip> chips;
    for (const NoteTemplateData& t : NoteTemplateData::all()) {
      const QColor c = QColor::fromRgba(t.colorValue);
      chips.append({t.name, c, [c, icon = NoteListText::templateIcon(t.id)](QPainter& p, const QRectF& box, bool hovered) {
                      p.setPen(Qt::NoPen);
                      p.setBrush(alphaOf(c, hovered ? 0.28 : 0.16));
                      p.drawRoundedRect(box, 12, 12);
                      paintMaterialIcon(p, icon, box.adjusted(12, 12, -12, -12), c);
                    }});
    }
    _strip = makeOvTemplateStrip(engine, chips, [this](int i) {
      if (_template) _template(i);
    }, this);
    _strip->setObjectName(QStringLiteral("note_template_strip"));
  }

  // The "空白便签" pill stands at the right of the "快速新建" row; where the row
  // cannot hold it beside the heading (a narrow pane), on a line of its own
  // under the heading, and what follows moves down by that line.
  [[nodiscard]] double headingRight() const {
    return 33 + QFontMetricsF(_engine.get<ThemeProvider>().font(13, 600)).horizontalAdvance(QStringLiteral("快速新建"));
  }
  [[nodiscard]] bool pillBesideHeading() const { return width() - 24 - kPillWidth >= headingRight() + 12; }
  [[nodiscard]] double quickShift() const { return pillBesideHeading() ? 0 : 34; }
  [[nodiscard]] QRectF pillRect() const {
    if (pillBesideHeading()) return QRectF(width() - 24 - kPillWidth, 150 - kLift, kPillWidth, 32);
    return QRectF(24, 184 - kLift, std::min<double>(kPillWidth, std::max(0, width() - 48)), 32);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& theme = _engine.get<ThemeProvider>();
    const ColorScheme& s = theme.scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // "数据概览" heads the pane above the scrolling area: the counts start at the top.
    p.translate(0, -kLift);
    const auto section = [&](double y, const QString& title) { paintNoteOverviewSection(p, theme, QPointF(24, y), title); };
    const auto counts = _state.overviewCounts();
    struct Tile {
      QString label;
      int count;
      QColor color;
      QString icon;
    };
    const Tile tiles[] = {{QStringLiteral("全部"), counts.all, s.primary, QStringLiteral("sticky_note_2_outlined")},
                          {QStringLiteral("今日"), counts.today, QColor(0xFF26A69A), QStringLiteral("today")},
                          {QStringLiteral("最近"), counts.recent, QColor(0xFF5C6BC0), QStringLiteral("date_range")}};
    const double tileW = (width() - 48 - 20) / 3.0;
    // The counts keep their tile's hue in the tone that reads on the tile.
    const QColor page = ImageThemeMaterial::readingGround(this, s.surface);
    // A narrow tile has no room for the label beside the icon: it goes under the count.
    const bool labelBelow = tileW - 58 < QFontMetricsF(theme.font(12)).horizontalAdvance(QStringLiteral("全部"));
    for (int i = 0; i < 3; ++i) {
      const QRectF r(24 + i * (tileW + 10), 46, tileW, 86);
      const QColor fill = alphaOf(tiles[i].color, s.isDark() ? 0.16 : 0.09);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(r, 14, 14);
      paintMaterialIcon(p, tiles[i].icon, QRectF(r.left() + 14, r.top() + 14, 20, 20), tiles[i].color);
      p.setFont(theme.font(26, 700));
      p.setPen(colorops::readableOn(tiles[i].color, colorops::over(fill, page)));
      p.drawText(QRectF(r.left() + 14, r.top() + (labelBelow ? 34 : 36), r.width() - 28, labelBelow ? 30 : 32),
                 Qt::AlignLeft | Qt::AlignVCenter, QString::number(tiles[i].count));
      p.setFont(theme.font(12));
      p.setPen(colorops::readableOn(s.onSurfaceVariant, colorops::over(fill, page)));
      const QRectF label = labelBelow ? QRectF(r.left() + 10, r.top() + 64, r.width() - 14, 18)
                                      : QRectF(r.left() + 44, r.top() + 14, r.width() - 58, 20);
      p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(p.font()).elidedText(tiles[i].label, Qt::ElideRight, label.width()));
    }
    section(156, QStringLiteral("快速新建"));
    const double shift = quickShift();
    section(300 + shift, QStringLiteral("功能速览"));
    double x = 24, y = 330 + shift;
    for (const NoteListText::FeatureTile& h : NoteListText::featureTiles()) {
      if (x + 160 > width() - 14 && x > 24) {
        x = 24;
        y += 64;
      }
      const QRectF r(x, y, 160, 54);
      p.setPen(Qt::NoPen);
      p.setBrush(alphaOf(s.onSurface, 0.04));
      p.drawRoundedRect(r, 12, 12);
      const QRectF box(r.left() + 10, r.top() + 13, 28, 28);
      p.setBrush(alphaOf(s.primary, 0.12));
      p.drawRoundedRect(box, 8, 8);
      paintMaterialIcon(p, h.icon, box.adjusted(5, 5, -5, -5), s.primary);
      p.setFont(theme.font(13, 600));
      p.setPen(s.onSurface);
      p.drawText(QRectF(r.left() + 46, r.top() + 8, 108, 20), Qt::AlignLeft | Qt::AlignVCenter, h.title);
      p.setFont(theme.font(11));
      p.setPen(s.onSurfaceVariant);
      p.drawText(QRectF(r.left() + 46, r.top() + 28, 108, 18), Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(p.font()).elidedText(h.text, Qt::ElideRight, 108));
      x += 170;
    }
    setMinimumHeight(int(y + 54 + 24 - kLift));
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // The template strip, 84 px high, across the pane under "快速新建".
    _strip->setGeometry(24, 198 - int(kLift) + int(quickShift()), std::max(0, width() - 48), 84);
    _blankButton->setGeometry(pillRect().toRect());
  }

 private:
  Engine& _engine;
  const NoteListState& _state;
  std::function<void()> _blank;
  std::function<void(int)> _template;
  OvSideScrollArea* _strip = nullptr;
  OvButton* _blankButton = nullptr;
  static constexpr int kPillWidth = 112;
  // How far the sections rise where the pane's fixed header took the first one's place.
  static constexpr double kLift = 38;
};

// The pane's fixed header, 64 high with 24 at its sides: the "数据概览" section header.
class NoteOverviewHeader final : public QWidget {
 public:
  NoteOverviewHeader(Engine& engine, QWidget* parent) : QWidget(parent), _engine(engine) {
    setObjectName(QStringLiteral("note_overview_header"));
    setAccessibleName(QStringLiteral("数据概览"));
    setFixedHeight(64);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintNoteOverviewSection(p, _engine.get<ThemeProvider>(), QPointF(24, (height() - 20) / 2.0), QStringLiteral("数据概览"));
  }

 private:
  Engine& _engine;
};

// An empty list: an icon, a line, and what may follow.
class NoteEmptyState final : public QWidget {
 public:
  NoteEmptyState(Engine& engine, QWidget* parent) : QWidget(parent), _engine(engine) {
    setObjectName(QStringLiteral("note_empty_state"));
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    _icon = new QLabel(this);
    _icon->setAlignment(Qt::AlignCenter);
    _text = new QLabel(this);
    _text->setAlignment(Qt::AlignCenter);
    _text->setWordWrap(true);
    _sub = new QLabel(this);
    _sub->setAlignment(Qt::AlignCenter);
    _sub->setWordWrap(true);
    _button = new OvButton(engine, OvButton::Kind::text, QStringLiteral("新建便签"), this);
    _button->setObjectName(QStringLiteral("note_group_empty_create"));
    column->addWidget(_icon);
    column->addWidget(_text);
    column->addWidget(_sub);
    column->addWidget(_button, 0, Qt::AlignHCenter);
    column->addStretch(2);
  }
  void show(const QString& icon, const QString& text, const QString& sub, bool button) {
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    _icon->setPixmap(ovIconPixmap(OvIconSource(icon), 44, alphaOf(s.onSurfaceVariant, 0.6)));
    _text->setText(text);
    _text->setFont(_engine.get<ThemeProvider>().font(15, 500));
    _text->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurface)));
    _sub->setText(sub);
    _sub->setVisible(!sub.isEmpty());
    _sub->setFont(_engine.get<ThemeProvider>().font(12));
    _sub->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurfaceVariant)));
    _button->setVisible(button);
  }
  [[nodiscard]] QString text() const { return _text->text(); }
  [[nodiscard]] QString subText() const { return _sub->text(); }
  [[nodiscard]] OvButton* button() const { return _button; }

 private:
  Engine& _engine;
  QLabel* _icon;
  QLabel* _text;
  QLabel* _sub;
  OvButton* _button;
};

}  // namespace

NoteListPage::NoteListPage(Engine& engine, std::function<void()> onNavigationChanged, QWidget* parent)
    : QWidget(parent), _engine(engine), _onNavigationChanged(std::move(onNavigationChanged)), _state(engine) {
  setObjectName(QStringLiteral("note_list_page"));
  _navigation = new NoteNavigationPanel(engine, this);
  auto* nav = _navigation->list();
  nav->onTap = [this](const NoteNavigationItem& item) {
    switch (item.kind) {
      case NoteNavigationItem::Kind::view: selectView(item.scope); break;
      case NoteNavigationItem::Kind::group: selectGroup(item.groupUuid); break;
      case NoteNavigationItem::Kind::tag: selectNavigationTag(item.tag); break;
    }
  };
  nav->onGroupMenu = [this](const NoteNavigationItem& item, const QPoint& pos) {
    if (item.isDefaultGroup()) return NoteGroupDialogs::showDefaultNoteGroupMenu(_engine, this, pos);
    const auto group = _engine.get<NoteGroupManager>().group(item.groupUuid);
    if (!group || group->isDeleted) return;
    NoteGroupDialogs::showNoteGroupContextMenu(_engine, this, *group, pos);
  };
  nav->onCreateGroup = [this] {
    QPointer<NoteListPage> self(this);
    NoteGroupDialogs::showNoteGroupNameEditor(_engine, this, {}, [self](std::optional<QString> uuid) {
      if (self && uuid) self->selectGroup(*uuid);
    });
  };
  nav->onReorderGroups = [this](int from, int to) { reorderGroups(from, to); };
  _navigation->onManageGroups = [this] { manageGroups(); };
  _navigation->onBatchOrganize = [this] { startBatch(std::nullopt); };

  buildListPane();
  buildDetail();
  DesktopListDetail::Config config;
  config.listWidth = engine.get<SettingsManager>().get(Setting::noteListWidth);
  config.onListWidthChanged = [this](double w) {
    _engine.get<SettingsManager>().set(Setting::noteListWidth, w);
    _split->setListWidth(_engine.get<SettingsManager>().get(Setting::noteListWidth));
    layoutColumns();
  };
  _split = new DesktopListDetail(engine, _listPane, _detail, config, this);

  SidebarResizeHandle::Config handle;
  handle.width = _state.navigationWidth;
  handle.minWidth = NoteListState::navigationMinWidth;
  handle.maxWidth = NoteListState::navigationMaxWidth;
  handle.semanticLabel = QStringLiteral("调整分组导航宽度");
  handle.defaultWidth = NoteListState::navigationDefaultWidth;
  handle.onWidthChanged = [this](double w) { setNavigationWidth(w, false); };
  handle.onDragStateChanged = [this](bool dragging) {
    if (!dragging) setNavigationWidth(_state.navigationWidth, true);
  };
  _navHandle = new SidebarResizeHandle(engine, handle, this);
  _navHandle->setObjectName(QStringLiteral("note_navigation_handle"));
  _navHandle->setToolTip(QStringLiteral("调整分组导航宽度"));

  connect(&engine.get<NoteManager>(), &NoteManager::changed, this, [this] {
    _state.onNotesChanged();
    refresh();
  });
  connect(&engine.get<NoteGroupManager>(), &NoteGroupManager::changed, this, [this] {
    _state.onGroupsChanged();
    refresh();
  });
  connect(&engine.get<SettingsManager>(), &SettingsManager::changed, this, [this] {
    // The store re-sorts by the sort setting and notifies, which rebuilds.
    _engine.get<NoteManager>().applySort();
    refresh();
  });
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, [this] {
    refresh();
    update();
  });
  auto& window = engine.get<NoteEditorWindow>();
  connect(&window, &NoteEditorWindow::changed, this, [this] { refresh(); });
  // A note coming back from its window finds this page (installNoteEditorReturn).
  auto& pages = engine.get<NoteListPages>();
  pages.current = this;
  pages.made = true;
  loadGroups();
  refresh();
}

NoteListPage::~NoteListPage() = default;

bool NoteListPage::editorDetached() const { return _engine.get<SettingsManager>().get(Setting::noteEditorDetached); }

void NoteListPage::loadGroups() {
  QPointer<NoteListPage> self(this);
  _engine.get<NoteGroupManager>().init([self](const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) {
      logLine(QStringLiteral("便签分组加载失败：") + error);
      return;
    }
    const auto stored = self->_engine.preferences().getDouble(QString::fromLatin1(kNavigationWidthKey));
    self->_state.navigationWidth = std::clamp(stored.value_or(NoteListState::navigationDefaultWidth),
                                              NoteListState::navigationMinWidth, NoteListState::navigationMaxWidth);
    self->layoutColumns();
    self->refresh();
  });
}

// --- building ---

void NoteListPage::buildListPane() {
  _listPane = new QWidget;
  _listPane->setObjectName(QStringLiteral("note_list_pane"));
  auto* column = new QVBoxLayout(_listPane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _headerRow = new QWidget(_listPane);
  _headerRow->setFixedHeight(64);
  auto* header = new QHBoxLayout(_headerRow);
  header->setContentsMargins(16, 0, 8, 0);
  header->setSpacing(4);
  _back = OvAppBarActionButton::icon(_engine, OvIconSource(QStringLiteral("arrow_back")), [this] { closeNote(); },
                                     QStringLiteral("返回概览"), {}, _headerRow);
  header->addWidget(_back);
  _title = new QLabel(_headerRow);
  _title->setObjectName(QStringLiteral("note_scope_title"));
  header->addWidget(_title, 1);
  _toggle = new OvViewModeToggle(
      _engine, _engine.get<SettingsManager>().get(Setting::noteDisplayMode), [this](const QString& mode) { setDisplayMode(mode); },
      true, [this](QRect anchor, std::function<void()> done) { showListOptions(anchor, std::move(done)); }, _headerRow);
  _toggle->setObjectName(QStringLiteral("note_view_toggle"));
  _reattach = new NoteWindowActionButton(_engine, true, QStringLiteral("收回主窗口"), _headerRow);
  _reattach->setObjectName(QStringLiteral("note_reattach_button"));
  connect(_reattach, &QAbstractButton::clicked, this, [this] { reattachEditor(); });
  header->addWidget(_reattach);
  header->addWidget(_toggle);
  _newNote = OvAppBarActionButton::icon(_engine, OvIconSource(QStringLiteral("add")), [this] { createNewNote(); },
                                        QStringLiteral("新建笔记"), {}, _headerRow);
  _newNote->setObjectName(QStringLiteral("note_new_button"));
  header->addWidget(_newNote);
  column->addWidget(_headerRow);
  _toggleRow = new QWidget(_listPane);
  _toggleRow->setFixedHeight(44);
  auto* toggleRow = new QHBoxLayout(_toggleRow);
  toggleRow->setContentsMargins(16, 0, 8, 0);
  toggleRow->addStretch(1);
  _toggleRow->hide();
  column->addWidget(_toggleRow);
  _contextBar = new QWidget(_listPane);
  _contextBar->setObjectName(QStringLiteral("note_context_bar"));
  _contextLayout = new QVBoxLayout(_contextBar);
  _contextLayout->setContentsMargins(12, 0, 12, 4);
  column->addWidget(_contextBar);
  _body = new QStackedWidget(_listPane);
  auto* empty = new NoteEmptyState(_engine, _body);
  connect(empty->button(), &QPushButton::clicked, this, [this] { createNewNote(); });
  _empty = empty;
  _list = new NoteListView(_engine, _state, _body);
  _list->setObjectName(QStringLiteral("note-list"));
  _list->onTap = [this](const NoteItem& note) { handleNoteTap(note); };
  _list->onContextMenu = [this](const NoteItem& note, const QPoint& pos) { showNoteContextMenu(note, pos); };
  _body->addWidget(_empty);
  _body->addWidget(_list);
  column->addWidget(_body, 1);
}

void NoteListPage::buildDetail() {
  _detail = new QStackedWidget;
  _detail->setObjectName(QStringLiteral("note_detail"));
  // A fixed header above the scrolling overview.
  auto* pane = new QWidget(_detail);
  pane->setObjectName(QStringLiteral("note_overview_pane"));
  auto* paneColumn = new QVBoxLayout(pane);
  paneColumn->setContentsMargins(0, 0, 0, 0);
  paneColumn->setSpacing(0);
  paneColumn->addWidget(new NoteOverviewHeader(_engine, pane));
  auto* scroll = new QScrollArea(pane);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _overview = new NoteOverviewCanvas(
      _engine, _state, [this] { createNewNote(); }, [this](int i) { createNoteFromTemplate(i); }, scroll);
  scroll->setWidget(_overview);
  styleOvScrollArea(_engine, scroll);
  paneColumn->addWidget(scroll, 1);
  _detail->addWidget(pane);
  _editorHost = new QWidget(_detail);
  auto* hostLayout = new QVBoxLayout(_editorHost);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  _detail->addWidget(_editorHost);
}

// --- refresh ---

void NoteListPage::refresh() {
  const auto& settings = _engine.get<SettingsManager>();
  // The navigation.
  _navigation->list()->setEntries(_state.navigation());
  // The list.
  const QList<NotePtr> visible = _state.visibleNotes();
  const bool grid = settings.get(Setting::noteDisplayMode) == QLatin1String("grid");
  const auto mode = grid ? NoteListLayout::Mode::grid
                         : (settings.get(Setting::noteListTitleOnly) ? NoteListLayout::Mode::compact : NoteListLayout::Mode::summary);
  _list->setObjectName(grid ? QStringLiteral("note-grid") : QStringLiteral("note-list"));
  _list->setNotes(visible, mode, int(settings.get(Setting::notePreviewLines)));
  auto* empty = static_cast<NoteEmptyState*>(_empty);
  switch (_state.emptyState(int(visible.size()))) {
    case NoteListEmptyState::none: _body->setCurrentWidget(_list); break;
    case NoteListEmptyState::group: {
      const bool real = !_state.selectedGroupUuid->isEmpty();
      empty->setObjectName(QStringLiteral("note_group_empty_state"));
      empty->show(real ? QStringLiteral("library_books_outlined") : QStringLiteral("inbox"),
                  real ? QStringLiteral("这个分组还没有便签")
                       : _engine.get<NoteGroupManager>().defaultGroupName() + QStringLiteral("暂无便签"),
                  QStringLiteral("新建便签后会显示在这里"), true);
      _body->setCurrentWidget(_empty);
      break;
    }
    case NoteListEmptyState::noNotes:
      empty->setObjectName(QStringLiteral("note_empty_state"));
      empty->show(QStringLiteral("sticky_note_2_outlined"), QStringLiteral("还没有笔记"), QString(), false);
      _body->setCurrentWidget(_empty);
      break;
    case NoteListEmptyState::noMatch:
      empty->setObjectName(QStringLiteral("note_empty_state"));
      empty->show(QStringLiteral("search_off"), QStringLiteral("没有符合条件的便签"), _state.activeFilterText(), false);
      _body->setCurrentWidget(_empty);
      break;
  }
  refreshHeader();
  refreshContextBar();
  refreshDetail();
  layoutColumns();
  update();
}

void NoteListPage::refreshHeader() {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  _back->setVisible(!editorDetached() && bool(_state.selectedNoteId));
  _reattach->setVisible(editorDetached());
  _reattach->setEnabled(!_state.windowTransferBusy);
  const QString label = _state.scopeLabel();
  const double w = _listPane->width() > 0 ? _listPane->width() : 320;
  const double toggleWidth = OvViewModeToggle::preferredWidth(false, true);
  const double maxTitle = std::clamp(w - 16 - 44 - 4 - (_state.selectedNoteId ? 36 : 0) - toggleWidth, 24.0, 0.4 * w);
  DesktopListHeaderLayout::Args args;
  args.hasBackButton = bool(_state.selectedNoteId);
  args.showViewToggle = true;
  args.title = label;
  args.actionsWidth = 44;
  args.availableWidth = w;
  args.maxTitleWidth = maxTitle;
  const DesktopListHeaderLayout layout(_engine, args);
  const QFont font = theme.font(18, 600);
  _title->setFont(font);
  _title->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurface)));
  _title->setText(QFontMetricsF(font).elidedText(label, Qt::ElideRight, std::max(24.0, layout.leadingWidth - 8)));
  _title->setToolTip(_state.headerTooltip());
  _toggle->setMode(_engine.get<SettingsManager>().get(Setting::noteDisplayMode) == QLatin1String("grid") ? QStringLiteral("grid")
                                                                                           : QStringLiteral("list"));
  // A narrow pane puts the toggle on a row of its own.
  auto* headerLayout = static_cast<QHBoxLayout*>(_headerRow->layout());
  auto* toggleLayout = static_cast<QHBoxLayout*>(_toggleRow->layout());
  if (layout.wrapViews && _toggle->parentWidget() != _toggleRow) {
    headerLayout->removeWidget(_toggle);
    _toggle->setParent(_toggleRow);
    toggleLayout->insertWidget(0, _toggle);
    _toggle->show();
  } else if (!layout.wrapViews && _toggle->parentWidget() != _headerRow) {
    toggleLayout->removeWidget(_toggle);
    _toggle->setParent(_headerRow);
    headerLayout->insertWidget(3, _toggle);
    _toggle->show();
  }
  _toggleRow->setVisible(layout.wrapViews);
}

void NoteListPage::refreshContextBar() {
  while (QLayoutItem* item = _contextLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  if (_state.selectionMode) {
    auto* bar = new QWidget(_contextBar);
    bar->setObjectName(QStringLiteral("note_selection_bar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    // The bar's buttons are 36 square (the text button 36 high).
    OvAppBarActionOptions barButton;
    barButton.buttonSize = 36;
    auto* close = OvAppBarActionButton::icon(_engine, OvIconSource(OvIcon::close),
                                             [this] {
                                               _state.endBatch();
                                               refresh();
                                             },
                                             QStringLiteral("结束批量整理"), barButton, bar);
    close->setObjectName(QStringLiteral("note_selection_close"));
    row->addWidget(close);
    auto* count = new QLabel(QStringLiteral("已选 %1 条").arg(_state.selectedNoteIds.size()), bar);
    count->setObjectName(QStringLiteral("note_selection_count"));
    count->setFont(theme.font(13));
    count->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurface)));
    row->addWidget(count, 1);
    auto* all = new OvButton(_engine, OvButton::Kind::text, QStringLiteral("全选"), bar);
    all->setObjectName(QStringLiteral("note_select_all"));
    all->setFixedHeight(36);
    connect(all, &QPushButton::clicked, this, [this] { toggleSelectAll(); });
    row->addWidget(all);
    auto* move = OvAppBarActionButton::icon(
        _engine, OvIconSource(QStringLiteral("drive_file_move")),
        _state.selectedNoteIds.isEmpty() ? std::function<void()>() : std::function<void()>([this] { moveSelected(); }),
        QStringLiteral("移动已选便签到分组"), barButton, bar);
    move->setObjectName(QStringLiteral("note_move_selected"));
    row->addWidget(move);
    _contextLayout->addWidget(bar);
  } else if (_state.searchKeyword.isEmpty() && _state.selectedTag) {
    auto* banner = new OvFilterActiveBanner(_engine, _state.activeFilterText(), [this] {
      _state.selectedTag.reset();
      refresh();
    });
    banner->setObjectName(QStringLiteral("note_filter_banner"));
    _contextLayout->addWidget(banner);
  }
  _contextBar->setVisible(_contextLayout->count() > 0);
}

void NoteListPage::refreshDetail() {
  if (!_state.selectedNoteId) {
    if (_editor) {
      _editor->deleteLater();
      _editor = nullptr;
      _editorNoteId = 0;
    }
    _detail->setCurrentIndex(0);
    _overview->update();
    return;
  }
  if (!_editor || _editorNoteId != *_state.selectedNoteId) {
    if (_editor) {
      // An idle editor of a note that lives in the note-editor window neither saves nor deletes.
      if (_editor->state().options().detached) _editor->releaseWindowOwnership();
      _editor->deleteLater();
    }
    auto* leading = new QWidget;
    auto* row = new QHBoxLayout(leading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    _detach = new NoteWindowActionButton(_engine, false, QStringLiteral("独立窗口打开"), leading);
    _detach->setObjectName(QStringLiteral("note_detach_button"));
    connect(_detach, &QAbstractButton::clicked, this, [this] { detachEditor(); });
    row->addWidget(_detach);
    NoteRichEditor::Options options;
    options.noteId = *_state.selectedNoteId;
    options.embedded = true;
    options.toolbarLeading = leading;
    options.isFullscreen = _state.editorExpanded;
    options.onToggleFullscreen = [this] { toggleExpanded(); };
    _editor = new NoteRichEditor(_engine, options, _editorHost);
    _editor->setObjectName(QStringLiteral("note_embedded_editor"));
    _editorHost->layout()->addWidget(_editor);
    _editorNoteId = *_state.selectedNoteId;
  }
  _editor->state().setDetached(editorDetached());
  if (_detach) _detach->setEnabled(!_state.windowTransferBusy);
  _editor->setFullscreen(_state.editorExpanded);
  _detail->setCurrentIndex(1);
}

void NoteListPage::layoutColumns() {
  if (!_split) return;
  const bool detached = editorDetached();
  const bool expanded = !detached && _state.editorExpanded && _state.selectedNoteId;
  const double maxNav = NoteListText::navigationMaxWidth(width(), detached, _engine.get<SettingsManager>().get(Setting::noteListWidth));
  const double nav = std::clamp(_state.navigationWidth, NoteListState::navigationMinWidth, maxNav);
  _split->setDetailHidden(detached);
  _navigation->setVisible(!expanded);
  _navHandle->setVisible(!expanded);
  _split->setListCollapsed(expanded);
  if (expanded) {
    _split->setGeometry(rect());
    return;
  }
  _navigation->setGeometry(0, 0, int(nav), height());
  _split->setGeometry(int(nav), 0, width() - int(nav), height());
  _split->setListWidth(_engine.get<SettingsManager>().get(Setting::noteListWidth));
  _navHandle->setBounds(NoteListState::navigationMinWidth, maxNav);
  _navHandle->setCurrentWidth(nav);
  _navHandle->setGeometry(int(nav) - 6, 0, 12, height());
  _navHandle->raise();
}

void NoteListPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutColumns();
  refreshHeader();
}

QColor NoteListPage::listPaneColor() const {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  const bool compact = _engine.get<SettingsManager>().get(Setting::noteDisplayMode) != QLatin1String("grid") &&
                       _engine.get<SettingsManager>().get(Setting::noteListTitleOnly);
  const QColor container = s.secondaryContainer.isValid() ? s.secondaryContainer : s.secondary;
  return compact ? colorops::mix(s.surface, container, s.isDark() ? 0.10 : 0.04)
                 : colorops::mix(s.surface, container, s.isDark() ? 0.22 : 0.35);
}

void NoteListPage::paintEvent(QPaintEvent*) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  QPainter p(this);
  p.fillRect(rect(), s.surface);
  // The list pane's surface, and the detail pane in the main panel colour with its border.
  if (_split && _listPane->isVisible()) {
    const QRect list(_split->geometry().topLeft() + _listPane->geometry().topLeft(), _listPane->size());
    p.fillRect(list, listPaneColor());
  }
  if (_split) {
    const QRect detail(_split->geometry().topLeft() + _detail->geometry().topLeft(), _detail->size());
    p.fillRect(detail, OvPanelColors::desktopMainPanel(s));
    p.fillRect(QRect(detail.left(), detail.top(), 1, detail.height()), OvPanelColors::desktopMainPanelBorder(s));
  }
}

// --- choices ---

void NoteListPage::updateSearchKeyword(const QString& keyword) {
  _state.applySearchKeyword(keyword);
  refresh();
}

void NoteListPage::selectGroup(const std::optional<QString>& uuid) {
  _state.selectGroup(uuid);
  refresh();
  if (_onNavigationChanged) _onNavigationChanged();
}

void NoteListPage::selectView(NoteScope scope) {
  _state.selectView(scope);
  refresh();
  if (_onNavigationChanged) _onNavigationChanged();
}

void NoteListPage::selectNavigationTag(const QString& tag) {
  _state.selectNavigationTag(tag);
  refresh();
  if (_onNavigationChanged) _onNavigationChanged();
}

void NoteListPage::closeNote() {
  _state.closeNote();
  refresh();
}

void NoteListPage::toggleExpanded() {
  _state.editorExpanded = !_state.editorExpanded;
  refresh();
}

void NoteListPage::setNavigationWidth(double width, bool persist) {
  _state.navigationWidth = std::clamp(width, NoteListState::navigationMinWidth, NoteListState::navigationMaxWidth);
  layoutColumns();
  if (persist) _engine.preferences().setDouble(QString::fromLatin1(kNavigationWidthKey), _state.navigationWidth);
}

void NoteListPage::setDisplayMode(const QString& mode) {
  auto& settings = _engine.get<SettingsManager>();
  const auto normal = [](const QString& m) { return m == QLatin1String("grid") ? QStringLiteral("grid") : QStringLiteral("list"); };
  const QString next = normal(mode);
  const bool animate = normal(settings.get(Setting::noteDisplayMode)) != next && _body->isVisible() &&
                       _engine.get<ThemeProvider>().animationsEnabled();
  const QPixmap outgoing = animate ? _body->grab() : QPixmap();
  settings.set(Setting::noteDisplayMode, next);
  refresh();
  if (animate) {
    // The outgoing form fades out while the incoming one fades in, growing from 98.5 %.
    auto* fade = new OvCrossFade(_body, outgoing,
                                 {.surface = listPaneColor(), .incoming = _body->grab(), .incomingScale = 0.985},
                                 kNoteBodyModeFadeMs);
    fade->setObjectName(QStringLiteral("note_list_mode_fade"));
  }
}

void NoteListPage::setTitleOnly(bool titleOnly) {
  _engine.get<SettingsManager>().set(Setting::noteListTitleOnly, titleOnly);
  setDisplayMode(QStringLiteral("list"));
}

void NoteListPage::showListOptions(QRect anchor, std::function<void()> done) {
  const bool titleOnly = _engine.get<SettingsManager>().get(Setting::noteListTitleOnly);
  OvMenuSection section;
  section.items << OvMenuItem{.value = false, .label = QStringLiteral("显示摘要"), .checked = !titleOnly};
  section.items << OvMenuItem{.value = true, .label = QStringLiteral("紧凑列表"), .checked = titleOnly};
  QPointer<NoteListPage> self(this);
  ContextMenuHelper::showStyledMenu(_engine, this, {section}, anchor.bottomLeft(),
                                    [self, done](std::optional<QVariant> v) {
                                      if (self && v) self->setTitleOnly(v->toBool());
                                      if (done) done();
                                    });
}

// --- notes ---

void NoteListPage::handleNoteTap(const NoteItem& note) {
  if (_state.selectionMode) {
    _state.toggleSelected(note.id);
    refresh();
    return;
  }
  if (!note.isLock) return editorDetached() ? openDetached(note) : openNote(note.id);
  QPointer<NoteListPage> self(this);
  const qint64 id = note.id;
  AuthHelper::authenticate(_engine, this, QStringLiteral("验证后打开笔记"), QStringLiteral("解锁笔记"),
                           [self, id](bool ok) {
                             if (!self || !ok) return;
                             const NotePtr n = self->_engine.get<NoteManager>().getNoteById(id);
                             if (n && self->editorDetached())
                               self->openDetached(*n);
                             else
                               self->openNote(id);
                           });
}

void NoteListPage::openNote(qint64 id) {
  const NotePtr note = _engine.get<NoteManager>().getNoteById(id);
  if (!note) return;
  if (editorDetached()) return openDetached(*note);
  _state.selectedNoteId = id;
  refresh();
}

void NoteListPage::createNewNote() {
  if (_state.restoringEditor || _state.windowTransferBusy) return;
  NoteItem note(QString(), QString(), DateTime::now(_engine.clock()));
  note.colorValue = 0;
  QPointer<NoteListPage> self(this);
  Engine& engine = _engine;
  const auto target = _state.creationTargetGroup();
  _engine.get<NoteManager>().create(note, [self, &engine, target](std::optional<NoteItem> stored, const QString& error) {
    if (!error.isEmpty() || !stored) return;
    assignGroup(engine, self, *stored, target);
    // Logged also when the page has closed meanwhile; only the opening waits for it.
    logLine(QStringLiteral("✨ 创建新笔记: noteId=") + QString::number(stored->id));
    if (!self) return;
    self->openNote(stored->id);
    // The typing goes on in the new note, whether the button was clicked or pressed with a key.
    if (self->_editor && self->_editorNoteId == stored->id) self->_editor->textEdit()->setFocus(Qt::OtherFocusReason);
  });
}

void NoteListPage::createNoteFromTemplate(int index) {
  const auto& templates = NoteTemplateData::all();
  if (index < 0 || index >= templates.size() || _state.creatingFromTemplate) return;
  _state.creatingFromTemplate = true;
  const NoteTemplateData data = templates[index];
  NoteItem note(data.createHtml(DateTime::now(_engine.clock())), data.name, DateTime::now(_engine.clock()));
  note.colorValue = 0;
  QPointer<NoteListPage> self(this);
  Engine& engine = _engine;
  const auto target = _state.creationTargetGroup();
  _engine.get<NoteManager>().create(note, [self, &engine, target, name = data.name](std::optional<NoteItem> stored,
                                                                                   const QString& error) {
    if (stored && error.isEmpty()) assignGroup(engine, self, *stored, target);
    if (!self) return;
    self->_state.creatingFromTemplate = false;
    if (!error.isEmpty() || !stored) {
      self->_engine.get<AdaptiveOperationFeedback>().show(self, QStringLiteral("创建便签失败，请重试"),
                                                         AdaptiveOperationFeedbackType::error, 4000);
      return;
    }
    logLine(QStringLiteral("✨ 从模板创建笔记: noteId=%1, template=%2").arg(stored->id).arg(name));
    self->openNote(stored->id);
  });
}

// The new note goes to the group that was viewed when it was asked for, also
// when the page has closed meanwhile; a new note starts in the default group.
void NoteListPage::assignGroup(Engine& engine, const QPointer<NoteListPage>& page, const NoteItem& note,
                               const std::optional<QString>& target) {
  if (!target) return;
  engine.get<NoteGroupManager>().assign({note}, *target, [&engine, page](const QString& error) {
    if (!error.isEmpty() && page)
      engine.get<AdaptiveOperationFeedback>().show(page, QStringLiteral("便签已创建，分组保存未完成，请稍后移动"),
                                                   AdaptiveOperationFeedbackType::error, 4000);
  });
}

void NoteListPage::showNoteContextMenu(const NoteItem& note, const QPoint& globalPos) {
  const qint64 id = note.id;
  QPointer<NoteListPage> self(this);
  // Every action reads the note afresh: an autosave may have run since the menu opened.
  const auto current = [self, id]() -> std::optional<NoteItem> {
    if (!self) return std::nullopt;
    const NotePtr n = self->_engine.get<NoteManager>().getNoteById(id);
    return n ? std::optional<NoteItem>(*n) : std::nullopt;
  };
  ContextMenuSection first;
  first.items << ContextMenuItem{.icon = QStringLiteral("folder_open"), .label = QStringLiteral("移动到分组"), .onTap = [self, current] {
                                   if (const auto n = current())
                                     NoteGroupDialogs::moveNotesToGroup(self->_engine, self, {*n}, {});
                                 }};
  first.items << ContextMenuItem{.icon = QStringLiteral("checklist_rtl"), .label = QStringLiteral("批量整理"),
                                 .onTap = [self, id] {
                                   if (self) self->startBatch(id);
                                 }};
  first.items << ContextMenuItem{.icon = QStringLiteral("label"), .iconColor = QColor(0xFF009688),
                                 .label = QStringLiteral("标签"), .onTap = [self, current] {
                                   if (const auto n = current()) NoteActions::showTagPicker(self->_engine, self, *n);
                                 }};
  first.items << ContextMenuItem{.icon = note.isStar ? QStringLiteral("star") : QStringLiteral("star_outline"),
                                 .iconColor = QColor(0xFFFFC107),
                                 .label = note.isStar ? QStringLiteral("取消星标") : QStringLiteral("星标"),
                                 .onTap = [self, current] {
                                   if (const auto n = current()) self->toggleStar(*n);
                                 }};
  first.items << ContextMenuItem{.icon = note.isLock ? QStringLiteral("lock") : QStringLiteral("lock_open"),
                                 .iconColor = QColor(0xFFFF9800),
                                 .label = note.isLock ? QStringLiteral("解锁") : QStringLiteral("加锁"),
                                 .onTap = [self, current] {
                                   if (const auto n = current()) self->toggleLock(*n);
                                 }};
  first.items << ContextMenuItem{.icon = QStringLiteral("palette_outlined"), .iconColor = QColor(0xFF2196F3),
                                 .label = QStringLiteral("颜色"),
                                 .onTap = [self, current] {
                                   if (const auto n = current()) NoteActions::showColorPicker(self->_engine, self, *n);
                                 }};
  ContextMenuSection second;
  second.items << ContextMenuItem{.icon = OvIcon::edit, .label = QStringLiteral("编辑"), .onTap = [self, current] {
                                    if (const auto n = current()) self->handleNoteTap(*n);
                                  }};
  second.items << ContextMenuItem{.icon = OvIcon::deleteOutline, .label = QStringLiteral("删除"),
                                  .onTap = [self, current] {
                                    if (const auto n = current()) self->deleteNote(*n);
                                  },
                                  .destructive = true};
  ContextMenuHelper::show(_engine, this, globalPos, {first, second});
}

void NoteListPage::deleteNote(const NoteItem& note) {
  QPointer<NoteListPage> self(this);
  const qint64 id = note.id;
  CommonDialog::confirmDelete(_engine, this, NoteListText::deleteMessage(note), QStringLiteral("删除笔记"),
                              [self, id](bool confirmed) {
                                if (!self || !confirmed) return;
                                logLine(QStringLiteral("🗑️ 删除笔记: noteId=") + QString::number(id));
                                self->_engine.get<NoteManager>().deleteNote(id, true, [self](const QString& error) {
                                  if (!self || !error.isEmpty()) return;
                                  logLine(QStringLiteral("✅ 笔记已删除，刷新列表"));
                                  self->refresh();
                                  self->_engine.get<AdaptiveOperationFeedback>().show(
                                      self, QStringLiteral("笔记已删除"), AdaptiveOperationFeedbackType::success, 2000, 200);
                                });
                              });
}

void NoteListPage::toggleLock(const NoteItem& note) {
  QPointer<NoteListPage> self(this);
  const qint64 id = note.id;
  if (note.isLock) {
    AuthHelper::authenticate(_engine, this, QStringLiteral("验证后解锁笔记"), QStringLiteral("解锁笔记"),
                             [self, id](bool ok) {
                               if (!self || !ok) return;
                               NoteChanges changes;
                               changes.isLock = false;
                               NoteActions::setField(self->_engine, id, changes);
                             });
    return;
  }
  NoteChanges changes;
  changes.isLock = true;
  NoteActions::setField(_engine, id, changes, [self](const QString& error) {
    if (self && error.isEmpty())
      self->_engine.get<AdaptiveOperationFeedback>().success(self, QStringLiteral("笔记已加锁"));
  });
}

void NoteListPage::toggleStar(const NoteItem& note) {
  NoteChanges changes;
  changes.isStar = !note.isStar;
  NoteActions::setField(_engine, note.id, changes);
}

void NoteListPage::startBatch(std::optional<qint64> withNote) {
  _state.startBatch(withNote);
  refresh();
}

void NoteListPage::toggleSelectAll() {
  _state.toggleSelectAll();
  refresh();
}

void NoteListPage::moveSelected() {
  QList<NoteItem> notes;
  for (const NotePtr& n : _engine.get<NoteManager>().notes())
    if (_state.selectedNoteIds.contains(n->id)) notes << *n;
  QPointer<NoteListPage> self(this);
  NoteGroupDialogs::moveNotesToGroup(_engine, this, notes, [self](bool moved) {
    if (!self || !moved) return;
    self->_state.endBatch();
    self->refresh();
  });
}

void NoteListPage::manageGroups() {
  QPointer<NoteListPage> self(this);
  NoteGroupDialogs::showNoteGroupPicker(_engine, this, _state.selectedGroupUuid, QStringLiteral("管理分组"), true,
                                        [self](std::optional<NoteGroupSelection> picked) {
                                          if (self && picked) self->selectGroup(picked->uuid);
                                        });
}

void NoteListPage::reorderGroups(int from, int to) {
  const QList<NoteNavigationItem> draggable = _state.navigation().groups.mid(1);
  const auto target = _state.reorderTarget(draggable, from, to);
  if (!target) return;
  QPointer<NoteListPage> self(this);
  _engine.get<NoteGroupManager>().moveGroupToIndex(target->first, target->second, [self](const QString& error) {
    if (self && !error.isEmpty())
      self->_engine.get<AdaptiveOperationFeedback>().error(self, QStringLiteral("调整顺序未完成，请重试"));
  });
}

// --- the note-editor window ---

void NoteListPage::detachEditor() {
  if (_state.windowTransferBusy || !_editor || !_state.selectedNoteId) return;
  QPointer<NoteListPage> self(this);
  const qint64 id = *_state.selectedNoteId;
  _editor->prepareWindowTransfer([self, id](std::optional<Json> state, const QString& error) {
    if (!self) return;
    const NotePtr note = self->_engine.get<NoteManager>().getNoteById(id);
    if (!state || !note) {
      self->_engine.get<AdaptiveOperationFeedback>().error(
          self, QStringLiteral("独立窗口打开未完成，草稿已保留：") + (error.isEmpty() ? QStringLiteral("便签不存在") : error));
      return;
    }
    self->openDetached(*note, *state);
  });
}

void NoteListPage::openDetached(const NoteItem& note, const Json& transfer) {
  if (_state.windowTransferBusy) return;
  auto& settings = _engine.get<SettingsManager>();
  const bool remembered = settings.get(Setting::noteEditorDetached);
  _state.windowTransferBusy = true;
  _state.selectedNoteId = note.id;
  _state.editorExpanded = false;
  settings.set(Setting::noteEditorDetached, true);
  refresh();
  QPointer<NoteListPage> self(this);
  QTimer::singleShot(0, this, [self, note, transfer, remembered] {
    if (!self) return;
    auto& window = self->_engine.get<NoteEditorWindow>();
    const auto finished = [self, remembered](const QString& error) {
      if (!self) return;
      if (!error.isEmpty()) {
        self->_engine.get<SettingsManager>().set(Setting::noteEditorDetached, remembered);
        self->_engine.get<AdaptiveOperationFeedback>().error(self, QStringLiteral("独立窗口打开未完成，草稿已保留：") + error);
      }
      self->_state.windowTransferBusy = false;
      self->refresh();
    };
    if (window.token())
      window.select(note, finished);
    else
      window.open(note, transfer, finished);
  });
}

void NoteListPage::reattachEditor() {
  if (_state.windowTransferBusy) return;
  _state.windowTransferBusy = true;
  refresh();
  QPointer<NoteListPage> self(this);
  _engine.get<NoteEditorWindow>().reattach([self](const QString& error) {
    if (!error.isEmpty()) logLine(QStringLiteral("收回便签编辑器失败：") + error);
    if (!self) return;
    if (!error.isEmpty())
      self->_engine.get<AdaptiveOperationFeedback>().show(self, QStringLiteral("收回未完成，内容仍保留在独立窗口，请重试"),
                                                         AdaptiveOperationFeedbackType::error, 4000);
    self->_state.windowTransferBusy = false;
    self->refresh();
  });
}

void NoteListPage::restoreEmbeddedEditor(const Json& state, std::function<void(const QString&)> done) {
  _state.restoringEditor = true;
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  if (const auto& note = _engine.get<NoteEditorWindow>().note()) _state.selectedNoteId = note->id;
  _engine.get<SettingsManager>().set(Setting::noteEditorDetached, false);
  refresh();
  QPointer<NoteListPage> self(this);
  auto settled = std::make_shared<bool>(false);
  const auto finish = [self, done, settled](const QString& error) {
    if (*settled) return;
    *settled = true;
    if (self) {
      if (!error.isEmpty()) self->_engine.get<SettingsManager>().set(Setting::noteEditorDetached, true);
      self->_state.restoringEditor = false;
      self->setAttribute(Qt::WA_TransparentForMouseEvents, false);
      self->refresh();
    }
    done(error);
  };
  QTimer::singleShot(0, this, [self, state, finish] {
    if (!self) return finish(QStringLiteral("主窗口便签页面已关闭"));
    if (!self->_state.selectedNoteId) return finish({});
    if (!self->_editor) return finish(QStringLiteral("主窗口编辑器尚未就绪，请重试"));
    QTimer::singleShot(10000, self, [finish] { finish(QStringLiteral("主窗口编辑器恢复超时")); });
    self->_editor->restoreWindowTransferWhenReady(state, finish);
  });
}
