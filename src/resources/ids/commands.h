/*
 * Names the numbers by which menu items, toolbar buttons and task links identify a command,
 * grouped by what the command opens or does. The values are compile-time constants, so they can
 * serve as switch labels and table entries, and being inline they can be included by several
 * source files without clashing at link time. The grouping is one of layout, not of number: the
 * ranges interleave with one another and with ids in the neighbouring headers. A new id therefore
 * has to be checked against the whole set, and a changed one has to change in the menu and toolbar
 * resources that carry it too.
 */
#pragma once
// Command ids of the menus, toolbars and task links that the shell routes to filter dialogs, tool
// windows and one-shot actions; named here so that the command table, the menus and the tests
// never carry raw numbers.

// Application looks (the first, 282, and the default, 305, are in app.h).
inline constexpr unsigned ID_VIEW_APPLOOK_WIN_2000 = 282;
// The looks ascend but leave gaps, so a position in a list of looks cannot be had by subtraction:
// 289 - 282 is 7, yet 289 is the fourth look. Map between id and look through a table or a switch.
inline constexpr unsigned ID_VIEW_APPLOOK_OFF_XP = 284;
inline constexpr unsigned ID_VIEW_APPLOOK_WIN_XP = 286;
inline constexpr unsigned ID_VIEW_APPLOOK_OFF_2003 = 289;
inline constexpr unsigned ID_VIEW_APPLOOK_VS_2005 = 291;
inline constexpr unsigned ID_VIEW_APPLOOK_VS_2008 = 294;
inline constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_BLUE = 302;
inline constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_BLACK = 305;
inline constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_SILVER = 307;
inline constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_AQUA = 309;
inline constexpr unsigned ID_VIEW_APPLOOK_WINDOWS_7 = 311;

// Filter dialogs.
inline constexpr unsigned ID_FILTER_FILECONVERSIONS = 32794;
// The prefix of a name does not tell its group. ID_EDIT_CLICKPARAMETERS and
// ID_FORENSICS_SPEECHFILTER stand among the filter dialogs, while ID_FILTER_BUILDAFILTER is a tool
// window and ID_FILTER_MAKEWAVES is listed with the modal dialogs.
inline constexpr unsigned ID_FILTER_AVERAGING = 32977;
// The filter ids 3851, 3855, 3859 and 3861 alternate with the playlist ids 3852, 3854, 3858, 3860
// and 3862 of library.h. A range test from 3851 to 3861 would catch commands of both windows.
inline constexpr unsigned ID_FILTER_MEDIAN = 3861;
inline constexpr unsigned ID_FILTER_CONTINUOUSNOISE = 32971;
inline constexpr unsigned ID_FILTER_BANDPASS = 3859;
inline constexpr unsigned ID_FILTER_HIGHPASS = 32973;
inline constexpr unsigned ID_FILTER_NOTCH = 32816;
inline constexpr unsigned ID_EDIT_CLICKPARAMETERS = 3851;
inline constexpr unsigned ID_FILTER_ANALOGNOISE = 32799;
inline constexpr unsigned ID_FILTER_LOWPASS = 3855;
inline constexpr unsigned ID_FILTER_EQUALIZER = 32820;
inline constexpr unsigned ID_EDIT_CHANGESPEED = 32849;
// A second id beside ID_EDIT_CHANGESPEED, with its own value: 32848 against 32849. Code that
// handles, enables or checks one of the two does not cover the other unless it names both.
inline constexpr unsigned ID_EDIT_CHANGESPEED2 = 32848;
inline constexpr unsigned ID_FILTER_HUMANDBUZZ = 32864;
inline constexpr unsigned ID_FILTER_EFFECTS_REVERB = 32865;
inline constexpr unsigned ID_EFFECTS_TUBEWARMTH = 32851;
inline constexpr unsigned ID_EFFECTS_DYNAMICS = 32868;
inline constexpr unsigned ID_FILTER_PARAMETRIC = 32869;
inline constexpr unsigned ID_EFFECTS_CHANNELBLENDER = 32888;
inline constexpr unsigned ID_FILTER_ADAPTIVE = 32894;
inline constexpr unsigned ID_FORENSICS_HIGHSLOPEFORENSICFILTER = 32895;
inline constexpr unsigned ID_EFFECTS_SPECTRALENHANCER = 32901;
inline constexpr unsigned ID_EFFECTS_POLYNOMIAL = 32926;
inline constexpr unsigned ID_FILTER_STRETCH = 32929;
// Like the speed pair this is a separate command id, but its value lies 82 below ID_FILTER_STRETCH
// and right beside ID_EDIT_CHANGESPEED2, so the two stretch ids cannot be covered by a short
// range.
inline constexpr unsigned ID_FILTER_STRETCH2 = 32847;
inline constexpr unsigned ID_FORENSICS_SPECTRALFILTER = 32933;
inline constexpr unsigned ID_FILTER_DECLIPPER = 32950;
inline constexpr unsigned ID_FILTER_EZNOISEREMOVAL = 32956;
inline constexpr unsigned ID_EFFECTS_FILTERSWEEPER = 32957;
inline constexpr unsigned ID_FILTER_EQ_20BANDGRAPHICEQ = 32961;
inline constexpr unsigned ID_FORENSICS_DYNAMICSPECTRALSUBTRACTION = 32962;
inline constexpr unsigned ID_FILTER_VORARAD = 32966;
inline constexpr unsigned ID_FILTER_EQ_30BANDGRAPHICEQ = 32969;
inline constexpr unsigned ID_EFFECTS_ECHO = 32983;
inline constexpr unsigned ID_FILTER_CRACKLEFILTER = 32986;
inline constexpr unsigned ID_FILTER_EZENHANCE = 32987;
inline constexpr unsigned ID_FILTER_PHONOPREAMP = 32989;
inline constexpr unsigned ID_FORENSICS_VIZEDERORAD = 33028;
inline constexpr unsigned ID_FILTER_BIGCLICK = 33033;
inline constexpr unsigned ID_EFFECTS_SUBHARMONICSYNTHESIZER = 33034;
inline constexpr unsigned ID_EFFECTS_OVERTONEGENERATOR = 33035;
// Ids from 32768 up do not fit a signed 16-bit integer: 59370 would turn into -6166 and match no
// constant here. Keep them in an unsigned or a wider type on their way to the comparison.
inline constexpr unsigned ID_FILTER_SPEECHWINDNOISE = 59370;
inline constexpr unsigned ID_EFFECTS_DYNABASS = 59394;
inline constexpr unsigned ID_FORENSICS_SOUNDSEARCH = 59404;
inline constexpr unsigned ID_AFDF = 59215;
inline constexpr unsigned ID_FORENSICS_CELLPHONENOISEFILTER = 33043;
inline constexpr unsigned ID_FORENSICS_SPEECHFILTER = 33046;
inline constexpr unsigned ID_FORENSICS_VOICEDOWNCONVERTER = 33042;

// Tool windows.
inline constexpr unsigned ID_VIEW_XYDISPLAY = 32896;
inline constexpr unsigned ID_WINDOW_TIMEDISPLAY = 32900;
inline constexpr unsigned ID_VIEW_SPECTRUM = 32874;
inline constexpr unsigned ID_VIEW_VOLUMECONTROL = 32925;
inline constexpr unsigned ID_FILTER_BUILDAFILTER = 32884;
inline constexpr unsigned ID_FILTER_BUILDAFILTER2 = 32898;
// Carries the dialog prefix, yet is listed with the commands that open tool windows. Its low value
// is far from the other ids of this group, so a test for large command numbers would miss it.
inline constexpr unsigned IDD_BATCH_EDIT = 1421;
inline constexpr unsigned ID_FILE_RIPCDTRACKS = 32968;
inline constexpr unsigned ID_EDITDETECTION_DCOFFSETDETECTOR = 59166;
inline constexpr unsigned ID_FORENSICS_COMPAREHISTOGRAM = 59168;
inline constexpr unsigned ID_FORENSICS_VIDEZIRUVIZIZIV = 59159;
inline constexpr unsigned ID_FORENSICS_SILENCEREMOVAL = 59160;
inline constexpr unsigned ID_AUTHENTHICATION_FREQUENCYTRACKING = 59171;
inline constexpr unsigned ID_WFSTATS = 59216;
// Another low value in this group: 3869 lies between the marker and filter ids of the 3800s, not
// with the 59000s of its forensic neighbours.
inline constexpr unsigned ID_FORENSICS_VOICEID = 3869;
inline constexpr unsigned ID_EFFECTS_SPECTRALINVERSE = 59211;

// Modal dialogs and one-shot actions.
inline constexpr unsigned ID_TIMER_RECORD = 32955;
inline constexpr unsigned ID_ADDVST = 59218;
inline constexpr unsigned ID_FILTER_MAKEWAVES = 32819;
inline constexpr unsigned ID_CDPREP_FILESPLITANDRECOMBINE = 32954;
inline constexpr unsigned ID_VIEW_VXTUNELIBRARY = 33012;
inline constexpr unsigned ID_TOOLS_TUNELIBRARY = 32852;
inline constexpr unsigned ID_FILE_BURNAUDIOCD = 32988;
inline constexpr unsigned ID_FILE_BURNDATADISC = 33031;
// The print ids run on in views.h: setup is 57606 here, and print, direct print and preview are
// 57607 to 57609 there. The four must stay distinct.
inline constexpr unsigned ID_FILE_PRINT_SETUP = 57606;
inline constexpr unsigned ID_HELP_SEARCH = 32822;
inline constexpr unsigned ID_HELP_CHECK_UPDATES = 59381;
inline constexpr unsigned ID_TRACK_IDENTIFY = 59161;
// Lies among numbers that ui.h and dialogs.h give to dialog controls, such as 1821 and 1834. A
// window that receives both control notices and commands could not tell equal numbers apart, so
// keep this one clear of its controls.
inline constexpr unsigned ID_VU_RESET = 1824;

// Toolbar placeholders that become drop-down buttons.
inline constexpr unsigned ID_DROPDOWN_EQUALIZERS = 59222;
inline constexpr unsigned ID_DROPDOWN_VSTEFFECTS = 59280;
// The tear-off id is a command of its own and is lower than that of its drop-down, 59277 against
// 59280; neither can be derived from the other.
inline constexpr unsigned ID_DROPDOWN_VSTEFFECTS_TEAROFF = 59277;
inline constexpr unsigned ID_DROPDOWN_FILTERS = 59291;
inline constexpr unsigned ID_DROPDOWN_IMPULSE = 59294;
inline constexpr unsigned ID_DROPDOWN_ADVFORENSICS = 59309;

// Tasks Pane commands.
inline constexpr unsigned ID_TASK_OCTAVE_ANALYZER = 4028;
// The task ids from 4028 to 4051 run without a gap, 24 in all.
inline constexpr unsigned ID_TASK_STANDARD_FFT = 4029;
inline constexpr unsigned ID_TASK_WIND_NOISE = 4030;
inline constexpr unsigned ID_TASK_PITCH = 4031;
inline constexpr unsigned ID_TASK_CREST_FACTOR = 4032;
inline constexpr unsigned ID_TASK_GUNSHOT_MARKERS = 4033;
inline constexpr unsigned ID_TASK_SPEECH_FILTER = 4034;
inline constexpr unsigned ID_TASK_DEMUFFLE = 4035;
inline constexpr unsigned ID_TASK_WARBLING = 4036;
inline constexpr unsigned ID_TASK_VOICEPRINT = 4037;
inline constexpr unsigned ID_TASK_AMBIENCE = 4038;
inline constexpr unsigned ID_TASK_HARMONIC_ENHANCER = 4039;
inline constexpr unsigned ID_TASK_FAT_BASS = 4040;
inline constexpr unsigned ID_TASK_COMPRESSION = 4041;
inline constexpr unsigned ID_TASK_SPATIALIZER = 4042;
inline constexpr unsigned ID_TASK_STEREO_TO_MONO = 4043;
inline constexpr unsigned ID_TASK_STEREO_REVERSE = 4044;
inline constexpr unsigned ID_TASK_PHASE_INVERSION = 4045;
inline constexpr unsigned ID_TASK_CD_RIP = 4046;
inline constexpr unsigned ID_TASK_VOX_RECORD = 4047;
inline constexpr unsigned ID_TASK_OPEN_VIDEO = 4048;
inline constexpr unsigned ID_TASK_WIZARD_STEP1 = 4049;
inline constexpr unsigned ID_TASK_WIZARD_STEP2 = 4050;
inline constexpr unsigned ID_TASK_WIZARD_STEP3 = 4051;
// Stands outside the run of task ids, so a test for 4028 to 4051 does not cover it; it falls among
// the demo ids instead.
inline constexpr unsigned ID_TASK_PHONO_PREAMP_CHAIN = 59386;

// Demo and sample files of the Help menu.
inline constexpr unsigned ID_DEMO_GETTING_STARTED = 59340;
inline constexpr unsigned ID_DEMO_DSS = 59341;
inline constexpr unsigned ID_DEMO_RADIO = 59342;
inline constexpr unsigned ID_DEMO_MICROCASSETTE = 59343;
inline constexpr unsigned ID_DEMO_FORENSICS = 59344;
inline constexpr unsigned ID_DEMO_HISS_BURST = 59345;
inline constexpr unsigned ID_DEMO_BIG_CLICK = 59346;
inline constexpr unsigned ID_DEMO_HISTOGRAM = 59347;
inline constexpr unsigned ID_DEMO_COMPOSITE_MP3 = 59348;
inline constexpr unsigned ID_DEMO_MALE_VOICE_BW = 59349;
inline constexpr unsigned ID_DEMO_MALE_VOICE_LOW = 59350;
inline constexpr unsigned ID_DEMO_MALE_VOICE_HIGH = 59351;
inline constexpr unsigned ID_DEMO_FEMALE_VOICE_LOW = 59352;
inline constexpr unsigned ID_DEMO_FEMALE_VOICE_HIGH = 59353;
inline constexpr unsigned ID_DEMO_CHILD_VOICE_LOW = 59354;
inline constexpr unsigned ID_DEMO_CHILD_VOICE_HIGH = 59355;
// The demo ids are contiguous from 59340 to 59355, and gaps begin here. Other commands sit in
// those gaps: 59370 opens a filter, 59381 checks for updates, 59386 is a task and 59394 is an
// effect. A range test from the first demo to the last would take these for sample files.
inline constexpr unsigned ID_DEMO_WHISPER = 59366;
inline constexpr unsigned ID_DEMO_WIND_NOISE = 59379;
inline constexpr unsigned ID_DEMO_60HZ_PHASE = 59387;
inline constexpr unsigned ID_DEMO_VERTICAL_CUT = 59388;
inline constexpr unsigned ID_DEMO_PHASE_VS_TIME = 59389;
inline constexpr unsigned ID_DEMO_DYNA_BASS = 59399;
inline constexpr unsigned ID_DEMO_AIRCHECK = 59403;
inline constexpr unsigned ID_DEMO_MONO_TO_STEREO = 59406;
inline constexpr unsigned ID_DEMO_NOISE_COLOR = 59408;

// Frame commands that stay enabled with empty handlers (the VST drop-down's own button, 314, the
// file-view and guide checks).
inline constexpr unsigned ID_FRAME_EMPTY_314 = 314;
// A command in spite of the prefix that elsewhere marks a dialog control.
inline constexpr unsigned IDC_FILEVIEWCK = 59236;
inline constexpr unsigned ID_VXGUIDE_CK = 59237;
