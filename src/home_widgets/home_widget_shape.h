#pragma once

// The sizes a desktop widget comes in; the order is an index (the preview frame's).
enum class HomeWidgetShape { small, medium, large, extraLarge, lockCircular, lockRectangular, lockInline };
