#include "platform/default_handler_registry.h"

#include "utils/atomic_file.h"

#include <QDir>
#include <QFile>

namespace {

const QString kDefaultApplicationsGroup = QStringLiteral("[Default Applications]");

bool isMimeAppsGroupHeader(const QString& line) {
  const QString t = line.trimmed();
  return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
}

// The key of a "key=value" line; empty for comments and other lines.
QString mimeAppsKeyOf(const QString& line) {
  const QString t = line.trimmed();
  if (t.isEmpty() || t.startsWith(QLatin1Char('#'))) return {};
  const qsizetype eq = t.indexOf(QLatin1Char('='));
  return eq <= 0 ? QString() : t.left(eq).trimmed();
}

QStringList mimeAppsIdsOf(const QString& line) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  QStringList ids;
  for (const QString& id : line.mid(eq + 1).split(QLatin1Char(';'))) {
    if (!id.trimmed().isEmpty()) ids << id.trimmed();
  }
  return ids;
}

}  // namespace

MimeAppsListRegistry::MimeAppsListRegistry(QString path) : _path(std::move(path)) {}

QString MimeAppsListRegistry::defaultPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/mimeapps.list");
}

QString MimeAppsListRegistry::defaultIn(const QString& text, const QString& contentType) {
  bool inGroup = false;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (isMimeAppsGroupHeader(line)) {
      inGroup = line.trimmed() == kDefaultApplicationsGroup;
      continue;
    }
    if (inGroup && mimeAppsKeyOf(line) == contentType) {
      const QStringList ids = mimeAppsIdsOf(line);
      return ids.isEmpty() ? QString() : ids.first();
    }
  }
  return {};
}

QString MimeAppsListRegistry::withDefault(const QString& text, const QStringList& contentTypes, const QString& desktopId) {
  QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
  const bool endedWithNewline = lines.isEmpty() || lines.last().isEmpty();
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();

  auto lineFor = [&](const QString& type, const QStringList& previous) -> QString {
    QStringList ids{desktopId};
    for (const QString& id : previous) {
      if (id != desktopId) ids << id;
    }
    return type + QLatin1Char('=') + ids.join(QLatin1Char(';')) + QLatin1Char(';');
  };

  QStringList missing = contentTypes;
  qsizetype groupEnd = -1;  // index after the group's last key line
  bool inGroup = false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (isMimeAppsGroupHeader(lines[i])) {
      inGroup = lines[i].trimmed() == kDefaultApplicationsGroup;
      if (inGroup) groupEnd = i + 1;
      continue;
    }
    if (!inGroup) continue;
    const QString key = mimeAppsKeyOf(lines[i]);
    if (key.isEmpty()) continue;
    groupEnd = i + 1;
    if (missing.contains(key)) {
      lines[i] = lineFor(key, mimeAppsIdsOf(lines[i]));
      missing.removeAll(key);
    }
  }
  if (!missing.isEmpty()) {
    QStringList added;
    for (const QString& type : missing) added << lineFor(type, {});
    if (groupEnd < 0) {
      if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
      lines << kDefaultApplicationsGroup;
      lines << added;
    } else {
      for (qsizetype k = 0; k < added.size(); ++k) lines.insert(groupEnd + k, added[k]);
    }
  }
  QString result = lines.join(QLatin1Char('\n'));
  if (endedWithNewline || !missing.isEmpty()) result += QLatin1Char('\n');
  return result;
}

QString MimeAppsListRegistry::defaultHandler(const QString& contentType) const {
  QFile file(_path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return defaultIn(QString::fromUtf8(file.readAll()), contentType);
}

bool MimeAppsListRegistry::setDefaultHandler(const QStringList& contentTypes, const QString& desktopId, QString* error) {
  QString text;
  QFile file(_path);
  if (file.exists()) {
    if (!file.open(QIODevice::ReadOnly)) {
      if (error) *error = file.errorString();
      return false;  // never replace a file we could not read
    }
    text = QString::fromUtf8(file.readAll());
    file.close();
  }
  return writeFileAtomically(_path, withDefault(text, contentTypes, desktopId).toUtf8(), error);
}
