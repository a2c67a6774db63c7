// A video codec driver that takes one made-up format, "STUK", and never returns from decoding a
// frame of it, as a broken codec may hang. It sets the named event kStuckCodecEntered first, so
// that the test sees where the program is. Installed for one test as vidc.STUK.
#include <windows.h>

#include <vfw.h>

#include "stuck_codec.h"

namespace {

bool takes(const BITMAPINFOHEADER* in) {
  return in && in->biCompression == lumora::testing::kStuckFourcc;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT WINAPI
    DriverProc(DWORD_PTR, HDRVR, UINT message, LPARAM lParam1, LPARAM) {
  switch (message) {
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_ENABLE:
    case DRV_DISABLE:
    case DRV_CLOSE:
      return 1;
    case DRV_OPEN:
      return 1;  // the driver's one instance
    case ICM_DECOMPRESS_QUERY:
    case ICM_DECOMPRESS_BEGIN:
      return takes(reinterpret_cast<const BITMAPINFOHEADER*>(lParam1)) ? ICERR_OK : ICERR_BADFORMAT;
    case ICM_DECOMPRESS_END:
      return ICERR_OK;
    case ICM_DECOMPRESS:
      if (HANDLE entered =
              OpenEventW(EVENT_MODIFY_STATE, FALSE, lumora::testing::kStuckCodecEntered)) {
        SetEvent(entered);
        CloseHandle(entered);
      }
      for (;;) Sleep(INFINITE);
    default:
      return message >= ICM_USER ? ICERR_UNSUPPORTED : 0;
  }
}
