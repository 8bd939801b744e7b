#pragma once
// Ids shared by every dialog.
inline constexpr unsigned IDOK_BUTTON = 1;
inline constexpr unsigned IDCANCEL_BUTTON = 2;
// Timers of the main frame and views.
inline constexpr unsigned IDT_PLAY_CURSOR = 1217;
inline constexpr unsigned IDT_STATUS_PROGRESS = 1218;
inline constexpr unsigned IDT_PROCESS_PROGRESS = 1219;
