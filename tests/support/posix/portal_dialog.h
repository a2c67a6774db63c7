// The desktop portal's sharing dialog (xdg-desktop-portal-gnome's "Remote desktop" window) as a
// person sees it on the screen, and answered as a person would: the "Allow remote interaction"
// switch turned on and Share clicked, or Cancel clicked. Found by its looks on a frame of the
// monitor (Adwaita's blue Share button in the header, the grey Cancel button on its row, the
// switch's track below), so it needs no accessibility bus.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "zoo/platform/portal/frame_pixels.h"

namespace testsupport {

class MutterDesktop;

struct ScreenPoint {
  int x;
  int y;
};

struct PortalDialog {
  ScreenPoint share;
  std::optional<ScreenPoint> cancel;             // absent when a window covers it
  std::optional<ScreenPoint> interactionSwitch;  // absent when the portal shows none
  bool interactionOn = false;
};

// The dialog on this frame, or nothing when none is shown.
std::optional<PortalDialog> findPortalDialog(const zoo::Frame& frame);

// Waits up to `timeout` for the dialog to be shown.
std::optional<PortalDialog> waitForPortalDialog(MutterDesktop& desktop,
                                                std::chrono::milliseconds timeout);

enum class DialogAnswer {
  kShare,            // remote interaction turned on (where the dialog has the switch), Share
  kShareScreenOnly,  // Share with the switch left as it is (off, as the dialog opens)
  kCancel,
};

// Waits for the dialog and answers it; then waits until the dialog is gone. False with the
// reason when there was no dialog or it did not take the answer.
bool answerPortalDialog(MutterDesktop& desktop, DialogAnswer answer,
                        std::chrono::milliseconds timeout, std::string& error);

}  // namespace testsupport
