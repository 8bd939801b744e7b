#pragma once
// Ids of the UI kit: bitmaps, dialog templates and their controls, timers.

// Bitmaps (our own art, drawn by ui/SkinArt).
inline constexpr unsigned IDB_SKIN_TILE = 430;
inline constexpr unsigned IDB_LED = 512;
inline constexpr unsigned IDB_SKIN_IMAGE = 527;
inline constexpr unsigned IDB_ANALYSIS_SKIN_TILE = 964;
inline constexpr unsigned IDB_EFFECT_SKIN_TILE = 965;
inline constexpr unsigned IDB_EFFECT_SKIN_IMAGE = 966;
inline constexpr unsigned IDB_ANALYSIS_SKIN_IMAGE = 967;
inline constexpr unsigned IDB_VIEW_TILE = 968;
// The valve amplifier's picture: a glowing valve on a dark ground.
inline constexpr unsigned IDB_VALVE_PICTURE = 820;

// Progress dialogs.
inline constexpr unsigned IDD_PROGRESS = 148;
inline constexpr unsigned IDD_PROGRESS2 = 460;
inline constexpr unsigned IDD_PROGRESS3 = 976;
inline constexpr unsigned IDC_PROGRESS_BAR = 1344;
inline constexpr unsigned IDC_PROGRESS_TOTAL = 1044;
inline constexpr unsigned IDC_PROGRESS_PERCENT = 1045;
inline constexpr unsigned IDC_PROGRESS_MESSAGE = 1080;
inline constexpr unsigned IDC_PROGRESS3_FOLDER = 3666;
inline constexpr unsigned IDC_PROGRESS3_ITEM = 1277;
inline constexpr unsigned IDT_PROGRESS_REFRESH = 52;

// Confirmation dialog.
inline constexpr unsigned IDD_CONFIRMATION = 758;
inline constexpr unsigned IDC_CONFIRM_TEXT = 1821;
inline constexpr unsigned IDC_CONFIRM_YES_TO_ALL = 1820;
inline constexpr unsigned IDC_CONFIRM_NO = 1818;
inline constexpr unsigned IDC_CONFIRM_NO_TO_ALL = 1819;
inline constexpr int ID_CONFIRM_YES_TO_ALL = 1025;
inline constexpr int ID_CONFIRM_NO_TO_ALL = 1026;

// Go To Location dialog.
inline constexpr unsigned IDD_GOTO_LOCATION = 1924;
inline constexpr unsigned IDC_GOTO_TIME_RADIO = 4002;
inline constexpr unsigned IDC_GOTO_SAMPLES_RADIO = 1733;
inline constexpr unsigned IDC_GOTO_SAMPLES = 4003;
inline constexpr unsigned IDC_GOTO_SAMPLES_SPIN = 1504;
inline constexpr unsigned IDC_GOTO_TIME = 3843;
inline constexpr unsigned IDC_GOTO_ADD_MARKER = 4007;
inline constexpr unsigned IDC_GOTO_PROMPT = 4020;

// Open-wave dialog details panel.
inline constexpr unsigned IDC_OPENWAVE_TITLE = 1277;
inline constexpr unsigned IDC_OPENWAVE_SIZE = 1279;
inline constexpr unsigned IDC_OPENWAVE_CHANNELS = 1281;
inline constexpr unsigned IDC_OPENWAVE_RATE = 1283;
inline constexpr unsigned IDC_OPENWAVE_BITS = 1774;
inline constexpr unsigned IDC_OPENWAVE_LENGTH = 1203;

// Folder picker.
inline constexpr unsigned IDC_DIRDLG_PATH = 999;
inline constexpr unsigned IDC_DIRDLG_OPEN = 1000;

// LED indicator.
inline constexpr unsigned IDT_LED_FLASH = 1;
