// The pixels of a 16-colour icon resource.
#pragma once

#include <QImage>

#include "platform/win32.h"

namespace pg::qtview {

// Palette indices as hex digits, '.' transparent; anything else is drawn transparent too.
QImage IconImage(const ICONDEF& icon);

}  // namespace pg::qtview
