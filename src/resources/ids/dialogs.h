#pragma once
// Filter dialogs: the standard controls of every filter dialog, the Preset Name and Manage Presets
// dialogs.

// The standard controls of a filter dialog (besides Run = IDOK 1 and Close = IDCANCEL 2).
inline constexpr unsigned IDC_FILTER_PREVIEW = 1219;
inline constexpr unsigned IDC_FILTER_BYPASS = 1278;
inline constexpr unsigned IDC_FILTER_PRESETS = 1300;
inline constexpr unsigned IDC_FILTER_DELETE_PRESET = 1301;
inline constexpr unsigned IDC_FILTER_SAVE_PRESET = 1834;
// The accelerator table of every filter dialog (Space: ID_PLAY_STOP, which the dialog runs as Preview).
inline constexpr unsigned IDR_FILTER_ACCELERATORS = 999;

// Preset Name.
inline constexpr unsigned IDD_PRESET_NAME = 454;
inline constexpr unsigned IDC_PRESET_NAME = 1302;

// Manage Presets (the main frame's "Manage Presets..." command opens it).
inline constexpr unsigned ID_TOOLS_EXPORTPRESETS = 32939;
inline constexpr unsigned IDD_MANAGE_PRESETS = 564;
inline constexpr unsigned IDC_PRESETS_INSTALLED_TREE = 1808;
inline constexpr unsigned IDC_PRESETS_ARCHIVE_TREE = 1809;
inline constexpr unsigned IDC_PRESETS_COPY = 1810;
inline constexpr unsigned IDC_PRESETS_OPEN_ARCHIVE = 1813;
inline constexpr unsigned IDC_PRESETS_ARCHIVE_PATH = 1814;
inline constexpr unsigned IDC_PRESETS_NEW_ARCHIVE = 1815;
inline constexpr unsigned IDC_PRESETS_CLOSE_ARCHIVE = 1816;
inline constexpr unsigned IDC_PRESETS_COPY_ALL = 1817;
inline constexpr unsigned IDC_PRESETS_DELETE = 1178;
inline constexpr unsigned IDI_PRESET_ITEM = 754;
inline constexpr unsigned IDI_PRESET_FOLDER = 751;
