/*
 * Gives the CD windows one shared set of numbers for dialog templates, controls, menu commands and
 * timers. The windows register controls and handlers under these numbers and later look them up by
 * the same number. A control number has to be unique within its own dialog but not across dialogs,
 * and several are used twice. The constants share the type unsigned, which lets the windows loop
 * over a braced list of them.
 */
#pragma once
// Templates, controls, menus and bitmaps of the CD windows.
namespace cdgui {

// ---- the audio CD burner (template 955)
inline constexpr unsigned IDD_CD_BURNER = 955;
inline constexpr unsigned IDR_FILELISTMENU = 956;
inline constexpr unsigned IDB_BURNER_IMAGES = 957;
// Control numbers of the burner window, given to RegisterControl or the Add... helpers and used
// again for look-up, enabling and text.
inline constexpr unsigned IDC_BURN_TRACKLIST = 1063;
inline constexpr unsigned IDC_BURN_PLAYTRACK = 1098;
inline constexpr unsigned IDC_BURN_REMOVETRACK = 1103;
inline constexpr unsigned IDC_BURN_RECORDERS = 1105;
inline constexpr unsigned IDC_BURN_SPACEBAR = 1109;
inline constexpr unsigned IDC_BURN_TOTALTIME = 1111;
inline constexpr unsigned IDC_BURN_DISCINFO = 1113;
inline constexpr unsigned IDC_BURN_SIM = 1205;
inline constexpr unsigned IDC_BURN_ADDTRACKS = 3672;
inline constexpr unsigned IDC_BURN_OPENPLAYLIST = 3673;
inline constexpr unsigned IDC_BURN_OPTIONS = 3728;
inline constexpr unsigned IDC_BURN_EJECT = 3991;
// Menu commands share the burner's OnCommandId table with its buttons, so they must differ from
// the button numbers of that window.
inline constexpr unsigned ID_FILELIST_REMOVE = 3864;
inline constexpr unsigned ID_FILELIST_PREVIEW = 3866;
inline constexpr unsigned ID_FILELIST_SELECTALL = 3867;
inline constexpr unsigned ID_FILELIST_RENAME = 33045;
// Timer numbers are compared in OnTimer and are separate from control numbers. This one drives the
// burner's disc refresh, set to 1500 ms.
inline constexpr unsigned IDT_BURN_DRIVE = 94;
inline constexpr unsigned IDT_PLAY_CURSOR = 1217;

// ---- CD burner preferences (template 1001)
inline constexpr unsigned IDD_CDBURN_PREF = 1001;
inline constexpr unsigned IDC_PREF_SPEED = 1441;
// The numbers 3730 and 3732 return below as IDC_OPT_DAO and IDC_OPT_TAO, in another dialog.
inline constexpr unsigned IDC_PREF_MODE_DAO = 3730;
inline constexpr unsigned IDC_PREF_MODE_SAO = 3731;
inline constexpr unsigned IDC_PREF_MODE_TAO = 3732;
inline constexpr unsigned IDC_PREF_CDTEXT = 3727;
inline constexpr unsigned IDC_PREF_OPC = 3726;
inline constexpr unsigned IDC_PREF_GAP = 3733;

// ---- the data disc burner (template 1002) and its dialogs
inline constexpr unsigned IDD_DATA_BURNER = 1002;
inline constexpr unsigned IDD_NEW_FOLDER = 1004;
inline constexpr unsigned IDD_DATA_BURN_OPTIONS = 1005;
inline constexpr unsigned IDD_IMPORT_SESSION = 1006;
inline constexpr unsigned IDC_DATA_TREE = 3735;
inline constexpr unsigned IDC_DATA_SPACEBAR = 3736;
inline constexpr unsigned IDC_DATA_ADDFOLDER = 3737;
inline constexpr unsigned IDC_DATA_NEWFOLDER = 3738;
inline constexpr unsigned IDC_DATA_ADDFILES = 3739;
inline constexpr unsigned IDC_DATA_DISCINFO = 3740;
inline constexpr unsigned IDC_DATA_LABEL = 3741;
inline constexpr unsigned IDC_DATA_FILES = 3742;
inline constexpr unsigned IDC_DATA_FOLDERS = 3743;
inline constexpr unsigned IDC_DATA_SIZE = 3744;
inline constexpr unsigned IDC_NEWFOLDER_NAME = 3745;
inline constexpr unsigned IDC_DATA_OPTIONS = 3746;
inline constexpr unsigned IDC_DATA_REMOVE = 1811;
inline constexpr unsigned IDC_DATA_REMOVEALL = 1609;
inline constexpr unsigned IDC_DATA_EJECT = 3993;
// Same number as IDC_BURN_DISCINFO in the burner window, so a look-up gives the intended control
// only when made on the right dialog.
inline constexpr unsigned IDC_OPT_ISO9660 = 1113;
inline constexpr unsigned IDC_OPT_JOLIET = 3747;
inline constexpr unsigned IDC_OPT_TAO = 3732;
inline constexpr unsigned IDC_OPT_DAO = 3730;
inline constexpr unsigned IDC_OPT_KEEPOPEN = 3748;
inline constexpr unsigned IDC_OPT_SORT = 3751;
inline constexpr unsigned IDC_OPT_OPC = 3726;
inline constexpr unsigned IDC_OPT_EXCLUSIVE = 3753;
inline constexpr unsigned IDC_IMPORT_LIST = 3749;

// ---- the CD ripper (template 859)
inline constexpr unsigned IDD_CD_RIP = 859;
inline constexpr unsigned IDC_RIP_TRACKLIST = 3567;
inline constexpr unsigned IDC_RIP_PROGRESS = 3562;
inline constexpr unsigned IDC_RIP_BROWSE = 3563;
inline constexpr unsigned IDC_RIP_DESTINATION = 3564;
inline constexpr unsigned IDC_RIP_LOOKUP = 3568;
inline constexpr unsigned IDC_RIP_INFO = 3569;
inline constexpr unsigned IDC_RIP_DRIVES = 1447;
inline constexpr unsigned IDC_RIP_ARTIST = 1691;
inline constexpr unsigned IDC_RIP_DISCTITLE = 1635;
inline constexpr unsigned IDC_RIP_TOTALTIME = 1271;
// The three format choices share one handler in the ripper, OnFormat, which clears the one-file
// choice.
inline constexpr unsigned IDC_RIP_WAV = 3578;
inline constexpr unsigned IDC_RIP_MP3 = 3579;
inline constexpr unsigned IDC_RIP_OGG = 1316;
inline constexpr unsigned IDC_RIP_DISKNAMES = 3580;
inline constexpr unsigned IDC_RIP_MP3SETUP = 3582;
inline constexpr unsigned IDC_RIP_PLAY = 3608;
inline constexpr unsigned IDC_RIP_AUTOLOOKUP = 3629;
inline constexpr unsigned IDC_RIP_OPTIONS = 3630;
inline constexpr unsigned IDC_RIP_ONEFILE = 3631;
inline constexpr unsigned IDC_RIP_ALLTRACKS = 3632;
inline constexpr unsigned IDC_RIP_RESETNAMES = 3675;
inline constexpr unsigned IDC_RIP_OGGSETUP = 3787;
// Fires once, a second after the ripper opens, and reads the disc; its handler then starts the
// repeating IDT_RIP_POLL at 3000 ms.
inline constexpr unsigned IDT_RIP_FIRSTPOLL = 97;
inline constexpr unsigned IDT_RIP_POLL = 90;

}  // namespace cdgui
