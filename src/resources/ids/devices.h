#pragma once
// Commands the transport posts.
inline constexpr unsigned ID_PLAY_FILE = 3865;  // "P&lay File"
