#include "common/material_icon_table.h"

#include <QHash>

std::optional<MaterialIconInfo> findMaterialIcon(const QString& name) {
  // Built once from the constant table; read-only afterwards.
  static const QHash<QString, int> index = [] {
    QHash<QString, int> byName;
    const auto& table = materialIconTable();
    for (int i = 0; i < int(table.size()); ++i) byName.insert(table[size_t(i)].name, i);
    return byName;
  }();
  const auto it = index.constFind(name);
  if (it == index.cend()) return std::nullopt;
  return materialIconTable()[size_t(*it)];
}

std::optional<MaterialIconInfo> findMaterialIcon(int codePoint, MaterialIconStyle style) {
  for (const auto& icon : materialIconTable())
    if (icon.codePoint == codePoint && icon.style == style) return icon;
  return std::nullopt;
}

QString materialIconResource(const QString& name) { return QStringLiteral(":/icons/material/") + name + QStringLiteral(".svg"); }
