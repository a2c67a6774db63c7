// Icon 128: our own picture of a camera lens, drawn at 48, 32 and 16 pixels.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace lumora {

QIcon makeLumoraIcon();
// The same picture at any size, for the desktop's icon theme.
QPixmap drawLumoraIcon(int size);

}  // namespace lumora
