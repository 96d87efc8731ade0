#pragma once

#include "common/ui/ov_widget.h"

#include <QStringList>

class QVBoxLayout;

// The automation block at the end of the AI section: the switches of the MCP
// server program and of the command-line tool (either keeps the local automation
// server running), with how to register or call them, and the calendar events
// created through them are put in.
class AutomationSettingsWidget final : public OvWidget {
  Q_OBJECT

 public:
  explicit AutomationSettingsWidget(Engine& engine, QWidget* parent = nullptr);

  [[nodiscard]] QStringList rowTitles() const;
  [[nodiscard]] QWidget* row(const QString& title) const;
  // Where the two programs are installed: beside this program.
  [[nodiscard]] static QString mcpProgramPath();
  [[nodiscard]] static QString cliProgramPath();
  // The quick-start line for a terminal: the program's path quoted for the
  // shell where it needs it (an install prefix holding a space), then "--help".
  [[nodiscard]] static QString cliQuickStartCommand(const QString& program);
  // Whether the server would refuse an event created without a calendar: the stored
  // calendar, or the default one when none is stored, is missing or read-only.
  [[nodiscard]] bool defaultCategoryStale() const;
  // The calendar the picker shows.
  [[nodiscard]] QString currentCategoryId() const;

  void setMcpEnabled(bool value);
  void setCliEnabled(bool value);
  void chooseCategory(const QString& id);

 private:
  void rebuild();

  bool _mcpEnabled;
  bool _cliEnabled;
  QVBoxLayout* _rows;
};
