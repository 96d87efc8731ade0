#pragma once

// Installs, once, the accessibility factory of the painted period history: one
// list item per period, named by its span and subtitle, with the row's press
// and the "修改这次经期" and "删除这次经期" actions of its buttons.
void installCycleHistoryAccessibility();
