#pragma once
// The video document and view.
inline constexpr unsigned ID_NEXT_PANE = 57680;  // seeks 10 s forward in a video
inline constexpr unsigned ID_PREV_PANE = 57681;  // seeks 10 s back in a video
inline constexpr unsigned ID_VIDEO_ADJUST_CAMERA = 32972;
inline constexpr unsigned ID_VIDEO_EXTRACT_AUDIO = 32974;
inline constexpr unsigned IDD_VIDEO_VIEW = 893;
inline constexpr unsigned IDC_VIDEO_AREA = 3586;
inline constexpr unsigned IDC_VIDEO_SLIDER = 1707;
inline constexpr unsigned IDC_VIDEO_SET_START = 3587;
inline constexpr unsigned IDC_VIDEO_SET_END = 3588;
inline constexpr unsigned IDC_VIDEO_GO_START = 3589;
inline constexpr unsigned IDC_VIDEO_GO_END = 3590;
inline constexpr unsigned IDC_VIDEO_EXTRACT = 3591;
inline constexpr unsigned IDC_SCALE_VIDEO = 3857;
inline constexpr unsigned IDT_VIDEO_POSITION = 91;
inline constexpr unsigned IDB_VIDEO_MARGIN = 430;
