/*
 * Supplies the task list of the pane as one constant structure of groups, each with its caption,
 * placement flags and links. A caller walks the groups in order and, for each link, shows the text
 * and picture and sends the command when it is chosen. The commands are named constants from the
 * id headers, so a renumbered id is picked up here without an edit.
 */
#include "resources/TaskPane.h"

#include "resources/ResourceIds.h"

namespace resources {

// The list is built on the first call and then shared, so the returned reference stays valid for
// the rest of the run and later calls cost nothing.
const std::vector<TaskGroup>& TaskPaneGroups() {
  // The two flags after each caption are `special` and then `bottom`: only the first group sets
  // `special` and only the last sets `bottom`. Neither a command nor a picture identifies a link.
  // ID_TASK_PITCH serves both pitch correction and slowing down speech, and picture 14 appears in
  // two groups, so code that must tell links apart should use group and position. Pictures have to
  // stay below kTaskIconCount; the highest used is 41 of 42. The first Help entry has picture -1
  // and command 0, which makes it plain text, and its "\n" marks are line breaks within that one
  // text.
  static const std::vector<TaskGroup> groups = {
      {"Open or Record Audio",
       true,
       false,
       {
           {"Record Audio...", 10, ID_RECORD_FILE},
           {"Open an Audio File...", 0, ID_FILE_OPEN},
           {"Rip an Audio CD...", 11, ID_TASK_CD_RIP},
           {"Open RU Vezar Music Library", 12, ID_VIEW_VXTUNELIBRARY},
           {"Burn an Audio CD", 33, ID_FILE_BURNAUDIOCD},
       }},
      {"Restoration Tasks",
       false,
       false,
       {
           {"Step 1 for Record Restoration", 39, ID_TASK_WIZARD_STEP1},
           {"Step 2 for Record Restoration", 40, ID_TASK_WIZARD_STEP2},
           {"Step 3 for Record Restoration", 41, ID_TASK_WIZARD_STEP3},
           {"Remove clicks and pops", 13, ID_FILTER_EZNOISEREMOVAL},
           {"Remove background noise and hiss", 14, ID_FILTER_CONTINUOUSNOISE},
           {"Remove power line hum and buzz", 15, ID_FILTER_HUMANDBUZZ},
           {"Maximize the signal level", 18, ID_CDPREP_GAINNORMALIZESCALING},
           {"Enhance the high frequencies", 2, ID_EFFECTS_TUBEWARMTH},
           {"Equalize the track to your taste", 3, ID_FILTER_EQUALIZER},
           {"Modify the dynamics of a song", 4, ID_EFFECTS_SPECTRALENHANCER},
           {"Reduce wind noise", 16, ID_TASK_WIND_NOISE},
           {"Enhance Speech sounds having no sibilance", 17, ID_EFFECTS_OVERTONEGENERATOR},
           {"Correct the speed of a recording", 34, ID_EDIT_CHANGESPEED},
           {"Correct the Pitch of Music", 35, ID_TASK_PITCH},
       }},
      {"Forensics Tasks",
       false,
       false,
       {
           {"Make voices clearer", 19, ID_FORENSICS_SPEECHFILTER},
           {"Remove Background sounds", 14, ID_AFDF},
           {"Amplify background whispers or sounds", 20, ID_FORENSICS_VIDEZIRUVIZIZIV},
           {"De-muffle a recording", 27, ID_TASK_DEMUFFLE},
           {"Reduce GSM cell phone noise", 21, ID_FORENSICS_CELLPHONENOISEFILTER},
           {"Slow down speech too fast to transcribe", 22, ID_TASK_PITCH},
           {"Reduce warbling siren sound", 30, ID_TASK_WARBLING},
           {"Remove silent passages from surveillance recordings", 28, ID_FORENSICS_SILENCEREMOVAL},
           {"Identify a talker using voiceprints", 23, ID_FORENSICS_VOICEID},
       }},
      {"Authentication Tasks",
       false,
       false,
       {
           {"Authenticate an \"edit point\"", 24, ID_FORENSICS_COMPAREHISTOGRAM},
           {"Detect analog tape edits", 25, ID_EDITDETECTION_DCOFFSETDETECTOR},
           {"Plot trajectory of varying tone", 5, ID_AUTHENTHICATION_FREQUENCYTRACKING},
           {"View Voiceprint", 23, ID_TASK_VOICEPRINT},
           {"Disguise a voice", 29, ID_FORENSICS_VOICEDOWNCONVERTER},
           {"View statistical variation vs time", 7, ID_FORENSICS_VIEWHISTOGRAMVSTIME},
       }},
      {"Measurement Tasks",
       false,
       false,
       {
           {"Measure the spectral content of a signal", 6, ID_TASK_STANDARD_FFT},
           {"Measure octave based room noise", 6, ID_TASK_OCTAVE_ANALYZER},
           {"Measure time between gunshots", 32, ID_TASK_GUNSHOT_MARKERS},
           {"Measure gunshot ballistic crest factor", 26, ID_TASK_CREST_FACTOR},
           {"Measure gunshot signature", 7, ID_AUTHENTHICATION_FREQUENCYTRACKING},
           {"Measure phase between channels", 8, ID_VIEW_XYDISPLAY},
           {"Create test signals", 31, ID_FILTER_MAKEWAVES},
       }},
      {"Help",
       false,
       true,
       {
           {"Click on any of the above items to bring up the associated filter for that task.\nHelp is available by "
            "pressing the F1 key.\nWe encourage you to visit our Vexmont User Forums",
            -1, 0},
           {"Vexmont User Forums", 1, ID_HELP_DISCUSSION},
       }},
  };
  return groups;
}

}  // namespace resources
