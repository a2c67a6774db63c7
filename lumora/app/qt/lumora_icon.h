// Icon 128: our own picture of a camera lens, drawn at 48, 32 and 16 pixels.
#pragma once

#include <QIcon>

namespace lumora {

QIcon makeLumoraIcon();

}  // namespace lumora
