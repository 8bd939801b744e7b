#pragma once
// Command and menu ids of the music library window: the commands its document routes to the track
// list and the tree, the track list's context menu and the tree's menu. The transport commands the
// library shares with the audio window (Play, Stop, Pause, the skips) are in document.h.

// The library window's menu and its two context menus.
inline constexpr unsigned IDR_LIBRARY_TRACK_POPUP = 973;  // the track list's "Playlist" popup
inline constexpr unsigned IDR_LIBRARY_TREE_POPUP = 978;   // the tree's "LeftMenu" popup

// Routed by the library document.
inline constexpr unsigned ID_FILE_ADDFILETOLIBRARY = 32992;
inline constexpr unsigned ID_FILE_ADDFOLDERTOLIBRARY = 32993;
inline constexpr unsigned ID_LIBRARY_SHOWSTATISTICS = 59409;
inline constexpr unsigned ID_LIBRARY_IMPORTPLAYLIST = 32999;
inline constexpr unsigned ID_LIBRARY_IMPORTPLAYLIST2 = 33005;
inline constexpr unsigned ID_LIBRARY_NEWPLAYLIST = 32998;
inline constexpr unsigned ID_LIBRARY_NEWEMPTYPLAYLIST = 33004;
inline constexpr unsigned ID_LIBRARY_PLAYLISTFROMSELECTION = 32991;
inline constexpr unsigned ID_LIBRARY_ADDFILESTOPLAYLIST = 59407;
inline constexpr unsigned ID_LIBRARY_REMOVETRACK = 32995;
inline constexpr unsigned ID_LIBRARY_EDITTRACK = 32997;
inline constexpr unsigned ID_LIBRARY_PLAYTRACKS = 32994;
inline constexpr unsigned ID_LIBRARY_TRACKPROPERTIES = 32996;
inline constexpr unsigned ID_LIBRARY_BURNPLAYLIST = 33007;
inline constexpr unsigned ID_LIBRARY_CHECKTRACKS = 33014;
inline constexpr unsigned ID_LIBRARY_EXPORTPLAYLIST = 33006;

// The track list's context menu.
inline constexpr unsigned ID_PLAYLIST_PROPERTIES = 3858;
inline constexpr unsigned ID_PLAYLIST_PLAYTRACK = 3854;
inline constexpr unsigned ID_PLAYLIST_REMOVETRACKS = 3852;
inline constexpr unsigned ID_PLAYLIST_OPENFOLDER = 3860;
inline constexpr unsigned ID_PLAYLIST_EDITTHISTRACK = 33000;
inline constexpr unsigned ID_PLAYLIST_BURNSELECTEDTRACKS = 33010;
inline constexpr unsigned ID_PLAYLIST_CREATEFROMSELECTED = 3862;

// The tree's menu.
inline constexpr unsigned ID_LEFTMENU_CREATENEWPLAYLIST = 33003;
inline constexpr unsigned ID_LEFTMENU_RENAMETHISPLAYLIST = 33011;
inline constexpr unsigned ID_LEFTMENU_DELETETHISPLAYLIST = 33001;
inline constexpr unsigned ID_LEFTMENU_EXPORTTHISPLAYLIST = 33002;
inline constexpr unsigned ID_LEFTMENU_RUNBATCHPROCESSINGONTHISPLAYLIST = 33008;

// The name of the playlist "Add Files to a Playlist" selects in the tree.
inline constexpr const char* kAddFilesPlaylistName = "none";
