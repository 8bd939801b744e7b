/*
 * Names the numbers that tie the main audio view to its form template, menus, bitmaps and cursors,
 * and the commands the view answers. A control id has to equal the number in the form's template,
 * or looking the control up by id finds nothing.
 */
#pragma once
// The main audio view: its form's controls, its commands, menus, bitmaps and cursors.
// ---- form 476
inline constexpr unsigned IDD_VEXOR_FORM = 476;
inline constexpr unsigned IDC_OVERVIEW_STRIP = 4010;
inline constexpr unsigned IDC_SOURCE_CAPTION = 1150;
inline constexpr unsigned IDC_SOURCE_PATH = 1081;
inline constexpr unsigned IDC_DEST_CAPTION = 1151;
inline constexpr unsigned IDC_DEST_PATH = 1082;
inline constexpr unsigned IDC_SPECTROGRAM_BUTTON = 4008;
inline constexpr unsigned IDC_HISTOGRAM_BUTTON = 3899;
inline constexpr unsigned IDC_ZOOMIN_BUTTON = 4012;
inline constexpr unsigned IDC_ZOOMOUT_BUTTON = 3900;
// ---- commands of the view
inline constexpr unsigned ID_FILE_PRINT = 57607;
inline constexpr unsigned ID_FILE_PRINT_DIRECT = 57608;
inline constexpr unsigned ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr unsigned ID_PLAY_RANGE_HALF_SEC = 32940;
// The four ranges have consecutive ids, and by their names the length doubles at each step from
// half a second: 32940 + 2 is the 2 second range.
inline constexpr unsigned ID_PLAY_RANGE_1_SEC = 32941;
inline constexpr unsigned ID_PLAY_RANGE_2_SEC = 32942;
inline constexpr unsigned ID_PLAY_RANGE_4_SEC = 32943;
inline constexpr unsigned ID_ZOOM_OUT_FULL = 32889;
inline constexpr unsigned ID_ZOOM_OUT_LAST = 1087;
inline constexpr unsigned ID_MARKER_LOCKMARKERS = 3875;
inline constexpr unsigned ID_SYNC_FILES = 59228;
inline constexpr unsigned ID_EDITPENCIL = 32953;
inline constexpr unsigned ID_SCRUB_PLAYBACK = 33030;
inline constexpr unsigned ID_EDIT_ANALYSIS_PROPERTIES = 33040;
inline constexpr unsigned ID_VIEW_REBUILDPEAKFILE = 32891;
inline constexpr unsigned ID_PLAY_FROM_HERE = 32812;
inline constexpr unsigned ID_GOTO = 59243;
inline constexpr unsigned ID_STARTTIME = 59242;
// ---- menus
inline constexpr unsigned IDR_WAVE_POPUP = 164;
inline constexpr unsigned IDR_ANALYSIS_POPUP = 1021;
// ---- bitmaps and cursors of the form
inline constexpr unsigned IDB_ZOOM_IN = 761;
inline constexpr unsigned IDB_ZOOM_OUT = 1933;
inline constexpr unsigned IDB_SPECTROGRAM = 1941;
inline constexpr unsigned IDB_HISTOGRAM = 1942;
// Cursors share the IDC_ prefix with controls but are a separate kind of resource, so
// IDC_SCRUB_CURSOR may have the value 1000 that ui.h gives to a folder picker control.
inline constexpr unsigned IDC_MARKER_CURSOR = 191;
inline constexpr unsigned IDC_PENCIL_CURSOR = 882;
inline constexpr unsigned IDC_SCRUB_CURSOR = 1000;
