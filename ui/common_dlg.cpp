#include "ui/common_dlg.h"

namespace ui {

const wchar_t* const UI_FONT_FACE_DEFAULT = L"ArialMT";

std::unique_ptr<platform::Font> CreateUiFont(int point_size, bool bold, HWND window, const wchar_t* face) {
  int dpi = platform::ScreenDpi();
  if (auto dc = platform::GetDC(window)) dpi = dc->GetDeviceCaps(platform::LOGPIXELSY);
  // A window that shows its frame scaled is drawn in design units: its texts are measured and
  // drawn at their design height, and grow with the frame (the same line breaks at every DPI).
  const int frame_dpi = platform::GetWindowFrameDpi(window);
  if (frame_dpi != 96) dpi = static_cast<int>((static_cast<long long>(dpi) * 96 + frame_dpi / 2) / frame_dpi);
  platform::LogFont log_font;
  // −MulDiv(size, dpi, 96): rounded to the nearest pixel.
  log_font.height = -static_cast<int>((static_cast<long long>(point_size) * dpi + 48) / 96);
  log_font.weight = bold ? platform::FW_BOLD : 0;
  if (face != nullptr) log_font.face = std::wstring(face).substr(0, 31);
  return std::make_unique<platform::Font>(log_font);
}

LRESULT CommonDlg::OnInitDialog(HWND window) {
  window_ = window;
  // Centred on the primary monitor's own rectangle (its work area): on X11 the primary monitor
  // need not start at (0, 0), and beside another one it does not.
  const RECT screen = platform::GetPrimaryWorkArea();
  RECT rect;
  platform::GetWindowRect(window, &rect);
  if (use_design_size_ != 0) {
    rect = RECT{0, 0, ScaleDpi(design_width_), ScaleDpi(design_height_)};
    // Everything inside is laid out and drawn in design units: the window shows that frame
    // scaled to its size, and the mouse arrives in design units.
    platform::SetWindowFrameDpi(window, GetDpi());
  }
  platform::MoveWindow(window, screen.left + (screen.right - screen.left + rect.left - rect.right) / 2,
                       screen.top + (screen.bottom - screen.top + rect.top - rect.bottom) / 2, rect.right - rect.left,
                       rect.bottom - rect.top, false);
  return 1;
}

LRESULT CommonDlg::DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const LRESULT result = OnMessage(message, wparam, lparam);
  switch (message) {
    case platform::WM_INITDIALOG:
      OnInitDialog(window);
      return 1;
    case platform::WM_CREATE:
      OnCreate();
      return 1;
    case platform::WM_PAINT:
      OnPaint();
      return result;
    case platform::WM_COMMAND: {
      const int id = platform::LOWORD(wparam);
      if ((id == platform::IDOK && (end_flags_ & kEndOnOk)) ||
          (id == platform::IDCANCEL && (end_flags_ & kEndOnCancel))) {
        platform::EndDialog(window, 0);
        return 1;
      }
      return OnCommand(wparam, lparam);
    }
    case platform::WM_LBUTTONDOWN:
      if (result != 0) {
        // A control took the press: keep the mouse until the button is released.
        platform::OutputDebugString("WM_LBUTTONDOWN  SetCapture\n");
        platform::SetCapture(window);
      } else {
        // A press on an empty spot moves the caption-less window, as a caption would.
        POINT point{platform::GET_X_LPARAM(lparam), platform::GET_Y_LPARAM(lparam)};
        platform::ClientToScreen(window, &point);
        platform::SendMessage(window, platform::WM_NCLBUTTONDOWN, platform::HTCAPTION,
                              platform::MAKELPARAM(point.x, point.y));
      }
      return result;
    case platform::WM_LBUTTONUP:
      platform::OutputDebugString("WM_LBUTTONDOWN  ReleaseCapture\n");
      platform::ReleaseCapture();
      return result;
    default:
      return result;
  }
}

LRESULT CommonDlg::OnMessage(UINT, WPARAM, LPARAM) { return 0; }
LRESULT CommonDlg::OnCommand(WPARAM, LPARAM) { return 0; }
LRESULT CommonDlg::OnReserved(WPARAM, LPARAM) { return 0; }
void CommonDlg::OnPaint() {}
void CommonDlg::OnCreate() {}

int CommonDlg::GetDpi() {
  if (auto dc = platform::GetDC(window_)) return dc->GetDeviceCaps(platform::LOGPIXELSX);
  return platform::ScreenDpi();
}

int CommonDlg::ScaleDpi(int length) { return length * GetDpi() / 96; }

void CommonDlg::FillSolid(HDC dc, const RECT& rect, COLORREF color) {
  if (dc != nullptr) dc->FillSolidRect(rect, color);
}

void CommonDlg::SendClose() { platform::SendMessage(window_, platform::WM_CLOSE, 0, 0); }

LRESULT CommonDlg::DoModal(const platform::DialogTemplate& dialog, HWND owner) {
  return platform::DialogBoxParam(dialog, owner, &CommonDlg::BoundDialogProc, reinterpret_cast<LPARAM>(this));
}

HWND CommonDlg::CreateModeless(const platform::DialogTemplate& dialog, HWND owner) {
  return platform::CreateDialogParam(dialog, owner, &CommonDlg::BoundDialogProc, reinterpret_cast<LPARAM>(this));
}

LRESULT CommonDlg::BoundDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* dialog = reinterpret_cast<CommonDlg*>(platform::GetDialogParam(window));
  return dialog != nullptr ? dialog->DialogProc(window, message, wparam, lparam) : 0;
}

}  // namespace ui
