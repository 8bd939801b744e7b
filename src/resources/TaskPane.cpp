#include "resources/TaskPane.h"

namespace resources {

const std::vector<TaskGroup>& TaskPaneGroups() {
  static const std::vector<TaskGroup> groups = {
      {"Open or Record Audio",
       true,
       false,
       {
           {"Record Audio...", 10, 102},
           {"Open an Audio File...", 0, 57601},
           {"Rip an Audio CD...", 11, 4046},
           {"Open RU Vezar Music Library", 12, 33012},
           {"Burn an Audio CD", 33, 32988},
       }},
      {"Restoration Tasks",
       false,
       false,
       {
           {"Step 1 for Record Restoration", 39, 4049},
           {"Step 2 for Record Restoration", 40, 4050},
           {"Step 3 for Record Restoration", 41, 4051},
           {"Remove clicks and pops", 13, 32956},
           {"Remove background noise and hiss", 14, 32971},
           {"Remove power line hum and buzz", 15, 32864},
           {"Maximize the signal level", 18, 32899},
           {"Enhance the high frequencies", 2, 32851},
           {"Equalize the track to your taste", 3, 32820},
           {"Modify the dynamics of a song", 4, 32901},
           {"Reduce wind noise", 16, 4030},
           {"Enhance Speech sounds having no sibilance", 17, 33035},
           {"Correct the speed of a recording", 34, 32849},
           {"Correct the Pitch of Music", 35, 4031},
       }},
      {"Forensics Tasks",
       false,
       false,
       {
           {"Make voices clearer", 19, 33046},
           {"Remove Background sounds", 14, 59215},
           {"Amplify background whispers or sounds", 20, 59159},
           {"De-muffle a recording", 27, 4035},
           {"Reduce GSM cell phone noise", 21, 33043},
           {"Slow down speech too fast to transcribe", 22, 4031},
           {"Reduce warbling siren sound", 30, 4036},
           {"Remove silent passages from surveillance recordings", 28, 59160},
           {"Identify a talker using voiceprints", 23, 3869},
       }},
      {"Authentication Tasks",
       false,
       false,
       {
           {"Authenticate an \"edit point\"", 24, 59168},
           {"Detect analog tape edits", 25, 59166},
           {"Plot trajectory of varying tone", 5, 59171},
           {"View Voiceprint", 23, 4037},
           {"Disguise a voice", 29, 33042},
           {"View statistical variation vs time", 7, 59162},
       }},
      {"Measurement Tasks",
       false,
       false,
       {
           {"Measure the spectral content of a signal", 6, 4029},
           {"Measure octave based room noise", 6, 4028},
           {"Measure time between gunshots", 32, 4033},
           {"Measure gunshot ballistic crest factor", 26, 4032},
           {"Measure gunshot signature", 7, 59171},
           {"Measure phase between channels", 8, 32896},
           {"Create test signals", 31, 32819},
       }},
      {"Help",
       false,
       true,
       {
           {"Click on any of the above items to bring up the associated filter for that task.\nHelp is available by "
            "pressing the F1 key.\nWe encourage you to visit our Vexmont User Forums",
            -1, 0},
           {"Vexmont User Forums", 1, 32958},
       }},
  };
  return groups;
}

}  // namespace resources
