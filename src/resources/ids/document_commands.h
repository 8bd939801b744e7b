/*
 * Names the commands that change an audio document or its markers: the paste and insert variants,
 * level and rate changes, marker editing and chopping. Variants of one operation have separate
 * ids, so the handler learns the variant from the id itself. Related commands are not always
 * numbered together.
 */
#pragma once
// The audio document's insert, level, marker and chop commands.
// ---- paste, insert, silence, bleep, interpolate, crossfade
inline constexpr unsigned ID_EDIT_PASTEMIX = 32844;
inline constexpr unsigned ID_EDIT_INSERT = 32823;
// The end and the start of the file are two commands, 32964 and 32965, not one command with a
// parameter.
inline constexpr unsigned ID_EDIT_PASTE_PASTEATENDOFFILE = 32964;
inline constexpr unsigned ID_EDIT_PASTE_PASTEATSTART = 32965;
inline constexpr unsigned ID_EDIT_PASTE_ASNEWFILE = 32857;
inline constexpr unsigned ID_PASTESILENCE = 32878;
inline constexpr unsigned ID_EDIT_PASTE_BLEEP = 32976;
inline constexpr unsigned ID_EDIT_PASTE_INTERPOLATE = 32850;
inline constexpr unsigned ID_INTERPOLATE_LEFT = 32892;
inline constexpr unsigned ID_INTERPOLATE_RIGHT = 32893;
// Lies away from the left and right variants, 32892 and 32893, so a range over those two leaves it
// out.
inline constexpr unsigned ID_INTERPOLATE_PREDICTION = 33032;
inline constexpr unsigned ID_EDIT_CROSSFADE = 32845;
inline constexpr unsigned ID_FILE_CROSSFADE = 32846;
// ---- gain normalisation, reverse, sample rate, clone
inline constexpr unsigned ID_GAINNORMALIZE = 32880;
inline constexpr unsigned ID_CDPREP_GAINNORMALIZESCALING = 32899;
inline constexpr unsigned ID_EFFECTS_REVERSE = 32881;
inline constexpr unsigned ID_EDIT_CHANGESAMPLERATE = 32928;
inline constexpr unsigned ID_FILE_CLONESOURCE = 3881;
// ---- markers and chop
inline constexpr unsigned ID_MARKER_ADDMARKER = 32855;
inline constexpr unsigned ID_ADD_MARKER_HERE = 32842;
inline constexpr unsigned ID_DROP_MARKER = 32897;
// A second id with its own value; handling 32897 alone does not cover 32890.
inline constexpr unsigned ID_DROP_MARKER2 = 32890;
inline constexpr unsigned ID_DELETE_MARKER = 32841;
inline constexpr unsigned ID_CLEAR_ALL_MARKERS = 32838;
inline constexpr unsigned ID_MARKER_CLEARALLMARKERSINSELECTEDAREA = 32963;
inline constexpr unsigned ID_MARKER_LABELMARKER = 32927;
inline constexpr unsigned ID_MARKER_GOTONEXTMARKER = 32902;
// Two above the id for the next marker, not one: 32903 is not a marker command here.
inline constexpr unsigned ID_MARKER_GOTOPREVIOUSMARKER = 32904;
inline constexpr unsigned ID_MARKER_RENUMBERMARKERS = 3871;
inline constexpr unsigned ID_HIGHLIGHT_MARKED_AREA = 32839;
inline constexpr unsigned ID_VIEW_ZOOMTOMARKERS = 32840;
inline constexpr unsigned ID_MARKER_SIZEFILEFORCDAUDIO = 32854;
inline constexpr unsigned ID_MERGE_SOURCE_MARKERS = 3873;
inline constexpr unsigned ID_MARKER_CHOPFILEINTOPIECES = 32856;
