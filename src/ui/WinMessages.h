#pragma once
// Window-message numbers, notification codes and scroll codes that dialogs of the program compare,
// store or pass on. The values are the Win32 ones, so that a message posted by core code means
// the same thing to every dialog.
#include <cstdint>

#include "platform/Window.h"

namespace ui {

inline constexpr uint32_t WM_ACTIVATE = 0x0006;
inline constexpr uint32_t WM_HELP = 0x0053;
inline constexpr uint32_t WM_HSCROLL = 0x0114;
inline constexpr uint32_t WM_VSCROLL = 0x0115;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
// A numeric edit tells its dialog that it lost the focus (wParam 0, lParam 0).
inline constexpr uint32_t WM_NUMEDIT_KILLFOCUS = platform::WM_USER + 34;

// Key flags of mouse messages.
inline constexpr uint32_t MK_LBUTTON = 0x0001;
inline constexpr uint32_t MK_RBUTTON = 0x0002;
inline constexpr uint32_t MK_SHIFT = 0x0004;
inline constexpr uint32_t MK_CONTROL = 0x0008;
inline constexpr uint32_t MK_MBUTTON = 0x0010;

// Notification codes carried with WM_COMMAND.
inline constexpr unsigned BN_CLICKED = 0;
inline constexpr unsigned CBN_SELCHANGE = 1;
inline constexpr unsigned EN_SETFOCUS = 0x0100;
inline constexpr unsigned EN_KILLFOCUS = 0x0200;
inline constexpr unsigned EN_CHANGE = 0x0300;
inline constexpr unsigned LBN_SELCHANGE = 1;

// Scroll codes of WM_HSCROLL / WM_VSCROLL (the trackbar's TB_* codes have the same numbers).
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_TOP = 6;
inline constexpr int SB_BOTTOM = 7;
inline constexpr int SB_ENDSCROLL = 8;

constexpr platform::LPARAM MakeLParam(int low, int high) {
  return static_cast<platform::LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                       (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}
constexpr int LoWordSigned(platform::LPARAM l) { return static_cast<int16_t>(l & 0xFFFF); }
constexpr int HiWordSigned(platform::LPARAM l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }

}  // namespace ui
