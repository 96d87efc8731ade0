#pragma once

class TodoRowList;

// Installs, once, the accessibility factory of the painted to-do lists: one
// list item per row with the to-do's title, a press, and in a quadrant kept
// in manual order the moves "向上移动" and "向下移动".
void installTodoRowsAccessibility();
