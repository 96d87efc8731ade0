#pragma once

#include <QString>
#include <QStringList>

// Which application opens a content type by default.
class DefaultHandlerRegistry {
 public:
  virtual ~DefaultHandlerRegistry() = default;
  // The desktop entry id of the default handler of `contentType`; empty when none is set.
  [[nodiscard]] virtual QString defaultHandler(const QString& contentType) const = 0;
  // Makes `desktopId` the default of every type in one change: all or none.
  [[nodiscard]] virtual bool setDefaultHandler(const QStringList& contentTypes, const QString& desktopId,
                                               QString* error = nullptr) = 0;
};

// The freedesktop way: "[Default Applications]" of the user's mimeapps.list,
// read and rewritten by us so that every other line of the file stays.
class MimeAppsListRegistry final : public DefaultHandlerRegistry {
 public:
  explicit MimeAppsListRegistry(QString path = defaultPath());
  [[nodiscard]] static QString defaultPath();  // $XDG_CONFIG_HOME/mimeapps.list

  [[nodiscard]] QString defaultHandler(const QString& contentType) const override;
  [[nodiscard]] bool setDefaultHandler(const QStringList& contentTypes, const QString& desktopId,
                                       QString* error = nullptr) override;

  // The first desktop id listed for `contentType` under "[Default Applications]".
  [[nodiscard]] static QString defaultIn(const QString& text, const QString& contentType);
  // `text` with `desktopId` first for every type; the other ids of those
  // lines, other groups, comments and blank lines stay as they were.
  [[nodiscard]] static QString withDefault(const QString& text, const QStringList& contentTypes, const QString& desktopId);

 private:
  QString _path;
};
