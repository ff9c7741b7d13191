#pragma once

#include <Qt>

// The cursor the program shows over all its windows (QGuiApplication's override cursors) is a stack that several
// parts put cursors on and take them off independently, not in the reverse order: each takes off its own, by its
// shape, and leaves the others as they stand.
namespace OverrideCursors
{
// Takes the topmost override cursor of that shape off, those above it staying in their order; nothing where none
// has that shape or there is no screen.
void remove(Qt::CursorShape shape);
} // namespace OverrideCursors
