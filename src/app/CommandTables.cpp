/*
 * Holds the fixed tables that tie command ids to sample files, help topics, web links, tasks and
 * presets, with small functions that look things up in them. The tables are function-local
 * statics, built at first use and unchanged afterwards, so references and pointers into them stay
 * valid. TaskAndWizardPresets walks the task table and the wizard's answers to list the presets
 * they name. The remaining functions work on the disk: they find temporary files to delete, locate
 * shipped data and copy shipped presets without replacing existing ones.
 */
#include "app/CommandTables.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/Framework.h"
#include "filters/framework/ChainPresets.h"
#include "filters/framework/FilterTypes.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace app {

namespace fs = std::filesystem;

// Pairs each command with a bare file name; the folder is left to the caller.
const std::vector<SampleFile>& SampleFiles() {
  static const std::vector<SampleFile> table = {
      {ID_DEMO_GETTING_STARTED, "Demo1.wav"},
      {ID_DEMO_BIG_CLICK, "BigClickCracked78Demo.wav"},
      {ID_DEMO_FORENSICS, "ForensicDemo.wav"},
      {ID_DEMO_RADIO, "RadioDemo.wav"},
      {ID_DEMO_DSS, "dssdemo.wav"},
      {ID_DEMO_MICROCASSETTE, "Microcassette Recording with Analog Edits.wav"},
      {ID_DEMO_HISS_BURST, "HissBurstDemo.wav"},
      {ID_DEMO_HISTOGRAM, "Mary Had a Historgram (8 bit edit on 16 bit file)demo.wav"},
      {ID_DEMO_COMPOSITE_MP3, "Edited Composite bit rate mp3 file.wav"},
      {ID_DEMO_MALE_VOICE_BW, "Male Voice ID Test SentenceBW.wav"},
      {ID_DEMO_MALE_VOICE_LOW, "Male Voice ID Test Sentence - Low Quality.wav"},
      {ID_DEMO_MALE_VOICE_HIGH, "Male Voice ID Test Sentence - High Quality.wav"},
      {ID_DEMO_FEMALE_VOICE_LOW, "Female Voice ID Test Sentence - Low Quality.wav"},
      {ID_DEMO_FEMALE_VOICE_HIGH, "Female Voice ID Test Sentence - High Quality.wav"},
      {ID_DEMO_CHILD_VOICE_LOW, "Female Child (12) Low Quality.wav"},
      {ID_DEMO_CHILD_VOICE_HIGH, "Female Child (12) High Quality.wav"},
      {ID_DEMO_WHISPER, "Whisper Enhancer Test.wav"},
      {ID_DEMO_WIND_NOISE, "Wind Noise Filter Demo.mp3"},
      {ID_DEMO_NOISE_COLOR, "Noise Colors.mp3"},
      {ID_DEMO_VERTICAL_CUT, "Vertical Cut Demo.mp3"},
      {ID_DEMO_PHASE_VS_TIME, "Phase vs Time Speech File with edits.mp3"},
      {ID_DEMO_60HZ_PHASE, "60 Hz Phase Shift with Phase 4 Discontinuity Final.mp3"},
      {ID_DEMO_DYNA_BASS, "Dyna-Bass Demo.mp3"},
      {ID_DEMO_AIRCHECK, "Aircheck Demo 1933.mp3"},
      {ID_DEMO_MONO_TO_STEREO, "Mono Demo File.wav"},
  };
  return table;
}

namespace {

// Built by a lambda so that the single entries and the range added after them end up in one
// constant map.
const std::map<unsigned, unsigned>& HelpMap() {
  static const std::map<unsigned, unsigned> map = [] {
    std::map<unsigned, unsigned> m = {
        {26, 1220},
        {105, 1114},
        {117, 1087},
        {123, 1118},
        {148, 1185},
        {155, 1073},
        {167, 1094},
        {170, 1124},
        {184, 1064},
        {187, 1139},
        {196, 1134},
        {213, 1115},
        {216, 1128},
        {244, 1132},
        {253, 1111},
        {256, 1116},
        {274, 1135},
        {277, 1127},
        {297, 1175},
        {300, 1180},
        {368, 1105},
        {380, 1137},
        {386, 1324},
        {388, 1149},
        {390, 1184},
        {408, 1177},
        {410, 1185},
        {417, 1138},
        {473, 1310},
        {480, 1119},
        {482, 1121},
        {484, 1123},
        {509, 1120},
        {513, 1118},
        {518, 1122},
        {522, 1326},
        {539, 1141},
        {557, 1050},
        {564, 1099},
        {780, 1155},
        {784, 1174},
        {801, 1098},
        {805, 1093},
        {807, 1110},
        {818, 1142},
        {837, 1125},
        {843, 1339},
        {857, 1104},
        {859, 1040},
        {867, 1321},
        {906, 1133},
        {953, 1112},
        {954, 1145},
        {955, 1178},
        {961, 1309},
        {995, 1322},
        {1002, 1036},
        {1005, 1036},
        {1012, 1113},
        {1014, 1143},
        {1015, 1144},
        {1028, 1154},
        {1029, 1328},
        {1038, 1312},
        {1421, 1101},
        {1860, 1315},
        {1863, 1316},
        {1864, 1338},
        {1873, 1311},
        {1878, 1306},
        {1906, 1306},
        {1918, 1313},
        {3773, 1329},
        {3774, 1327},
        {0x10069, 1191},
        {0x18013, 1190},
        {0x18014, 1192},
        {0x18103, 1193},
        {0x1E122, 1054},
        {0x1E123, 1052},
        {0x1E125, 1056},
        {0x2001A, 1037},
        {0x2004F, 1116},
        {0x2008E, 1206},
        {0x20099, 1139},
        {0x200A7, 1128},
        {0x200B2, 1096},
        {0x200B5, 1096},
        {0x200FF, 1187},
        {0x20176, 1096},
        {0x2019B, 1096},
        {0x20291, 1037},
        {0x2029A, 1037},
        // The MP3 encoder dialog gets a topic of its own instead of its raw request value.
        {796, 1340},
        {0x2031C, 1340},
    };
    // Three neighbouring values, 0x20159 to 0x2015B with both ends included, share one topic. The
    // assignment would replace an entry of the same key in the list above.
    for (unsigned d = 0x20159; d <= 0x2015B; ++d) m[d] = 1096;
    return m;
  }();
  return map;
}

}  // namespace

// A value without an entry gets the default page: 105 gives 1114, while an unlisted number gives
// 1025. The lookup uses find because the map is constant and must not grow on a miss.
unsigned HelpTopicFor(unsigned data) {
  auto it = HelpMap().find(data);
  return it == HelpMap().end() ? 1025 : it->second;
}

// Lists each topic once, in ascending order. The default page has to be named here by hand, since
// HelpTopicFor returns it without it being a value in the map.
std::vector<unsigned> HelpTopics() {
  // The contents and default pages, and the wizard's own pages (its links name them).
  std::vector<unsigned> topics = {1021, 1025, 1368, 1369, 1370, 1371};
  for (const auto& [data, topic] : HelpMap()) topics.push_back(topic);
  // Many values share a topic, such as 1096, and std::unique removes only neighbours that are
  // equal, so the list must be sorted first.
  std::sort(topics.begin(), topics.end());
  topics.erase(std::unique(topics.begin(), topics.end()), topics.end());
  return topics;
}

// A single file is shown with its full path, several with their names alone. An empty list gives
// just the question text.
std::string DeleteFilesQuestion(const std::vector<std::string>& paths) {
  if (paths.size() == 1) return platform::LoadString(IDS_DELETE_FILE_QUESTION) + paths.front();
  std::string text = platform::LoadString(IDS_DELETE_FILES_QUESTION);
  for (size_t i = 0; i < paths.size(); ++i) {
    text += fs::path(paths[i]).filename().string() + ",\n";
    // Index 10 is the eleventh name, the last one shown. With 15 paths the text ends in "plus 4
    // more"; with exactly 11 the second test fails, so all are listed and no tail is added.
    if (i == 10 && paths.size() > 11) {
      text += "\n... plus " + std::to_string(paths.size() - 11) + " more";
      break;
    }
  }
  return text;
}

// Looks at the folder itself and not at its subfolders, and deletes nothing. A folder that cannot
// be opened gives an empty list.
std::vector<std::string> TemporaryFilesToDelete(const std::string& folder, const std::vector<std::string>& keep) {
  std::vector<std::string> out;
  std::error_code ec;
  // The error code forms are used so that a disk error ends the walk instead of throwing. What was
  // found before it is still returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    // rfind with position 0 tests the start of the name. The prefix is case-sensitive while the
    // extension is not: "vxtmp1.WAV" passes, "VXTMP1.wav" does not.
    if (name.rfind("vxtmp", 0) != 0 || it->is_directory(ec)) continue;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) continue;
    const std::string ext = platform::ToLowerAscii(name.substr(dot + 1));
    if (ext != "wav" && ext != "pkf") continue;
    // The paths to keep are compared through SamePath and not as plain strings. Every candidate is
    // checked against the whole list, so the cost grows with both.
    const bool inUse = std::any_of(keep.begin(), keep.end(),
                                   [&](const std::string& k) { return platform::SamePath(k, path.string()); });
    if (!inUse) out.push_back(path.string());
  }
  // Directory iteration has no defined order, so sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

const std::vector<WebLink>& WebLinks() {
  // The second value is the name of an entry that holds the address, not the address itself.
  static const std::vector<WebLink> links = {
      {ID_HELP_HOMEPAGE, "WebURL"},
      {ID_HELP_DISCUSSION, "DiscussionURL"},
      {ID_HELP_KNOWLEDGE_BASE, "KnowledgeBaseURL"},
      {ID_HELP_MANUAL, "ManualURL"},
  };
  return links;
}

// Accepts the two web schemes in any letter case. Beyond the scheme it checks just that something
// other than a slash follows and that there is no blank, tab or line break anywhere; the host
// itself is not examined.
bool IsWebAddress(const std::string& address) {
  const std::string lower = platform::ToLowerAscii(address);
  auto hasHost = [&](size_t schemeLength) {
    return lower.size() > schemeLength && lower[schemeLength] != '/' &&
           address.find_first_of(" \t\r\n") == std::string::npos;
  };
  // The 8 and the 7 are the lengths of the two prefixes and must change with them, because hasHost
  // reads the character right after the scheme.
  if (lower.rfind("https://", 0) == 0) return hasHost(8);
  if (lower.rfind("http://", 0) == 0) return hasHost(7);
  return false;
}

// ---------------------------------------------------------------- tasks and the wizard

const std::vector<TaskCommand>& TaskCommands() {
  using enum TaskAction;
  // Fields left out at the end of a row take the struct's defaults, and -1 fills the type where no
  // single filter is meant. Rows with FilterPreset or MultiFilterPreset need a preset name,
  // because TaskAndWizardPresets makes a string of it and null cannot become one.
  static const std::vector<TaskCommand> table = {
      {ID_TASK_OCTAVE_ANALYZER, OctaveAnalyzer},
      {ID_TASK_STANDARD_FFT, StandardFft},
      {ID_TASK_WIND_NOISE, FilterPreset, 12, "Wind Noise Reducer",
       "Select the portion of the waveform that has wind noise, selectivly filter that section with this high pass "
       "filter.\nAdjust the frequency to give the best wind noise reject with least amount of bass removal.",
       true},
      {ID_TASK_PITCH, FilterPreset, 35, "Default - Forensics"},
      {ID_TASK_CREST_FACTOR, WaveformStats, -1, nullptr,
       "Select the area that contains the event to measure, then press \"Build Statistics\""},
      {ID_TASK_GUNSHOT_MARKERS, GunshotMarkers, -1, nullptr,
       "Position markers to start and end of event of interest. Then double click between markers to show selected "
       "time interval"},
      {ID_TASK_SPEECH_FILTER, Command, -1, nullptr, nullptr, false, ID_FORENSICS_SPEECHFILTER},
      {ID_TASK_DEMUFFLE, FilterPreset, 36, "Auto EQ Forensic Normalize to Inverse Human Voice"},
      {ID_TASK_WARBLING, FilterPreset, 30, "Warbling Tone Rejection Filter"},
      {ID_TASK_VOICEPRINT, Voiceprint, -1, nullptr,
       "Zoom into a section of the file that contains the voice sample you wish to identify.\n Use the sliders on the "
       "right of the Spectrogram Window to adjust the display for best contrast"},
      {ID_TASK_AMBIENCE, FilterPreset, 23, "Ambience 2"},
      {ID_TASK_HARMONIC_ENHANCER, FilterPreset, 24, "Harmonic Enhancer Sweet Spot"},
      {ID_TASK_FAT_BASS, FilterPreset, 24, "Fat Bass - Balanced Harmonics"},
      {ID_TASK_COMPRESSION, FilterPreset, 33, "Moderate Compression Balanced Spectrum"},
      {ID_TASK_SPATIALIZER, FilterPreset, 29, "Spatializer 2"},
      {ID_TASK_STEREO_TO_MONO, FilterPreset, 0, "Stereo to Monophonic"},
      {ID_TASK_STEREO_REVERSE, FilterPreset, 0, "Stereo to Stereo-Reverse"},
      {ID_TASK_PHASE_INVERSION, FilterPreset, 0, "Stereo Phase Inversion"},
      {ID_TASK_CD_RIP, CdRip},
      {ID_TASK_VOX_RECORD, VoxRecord},
      {ID_TASK_OPEN_VIDEO, OpenVideo},
      {ID_TASK_WIZARD_STEP1, WizardStep1},
      {ID_TASK_WIZARD_STEP2, WizardStep2},
      {ID_TASK_WIZARD_STEP3, WizardStep3},
      {ID_TASK_PHONO_PREAMP_CHAIN, MultiFilterPreset, -1, "Live Virtual Phono Pre Amp (VPA)"},
  };
  return table;
}

// Returns null for a command that is not a task. Otherwise the pointer leads into the static
// table, so the caller must not free it.
const TaskCommand* FindTaskCommand(unsigned command) {
  for (const TaskCommand& task : TaskCommands()) {
    if (task.command == command) return &task;
  }
  return nullptr;
}

// The answers are tested in a fixed order, and the first that applies hides the later ones:
// stereo, vinyl, shellac, electrical, then acoustical as the rest. A stereo answer together with
// shellac therefore still gives the stereo vinyl preset. The american answer matters for shellac
// alone, and riaa picks between the two names of each case.
const char* WizardChainPreset(const WizardAnswers& a) {
  if (a.stereo)
    return a.riaa ? "Vinyl LP or 45 rpm De-clicker Starting Point - (RIAA Preamp) Stereo"
                  : "Vinyl LP or 45 rpm De-clicker Starting Point - (Flat Preamp) Stereo";
  if (a.vinyl)
    return a.riaa ? "Vinyl LP or 45 rpm De-clicker Starting Point - (RIAA Preamp) Mono"
                  : "Vinyl LP or 45 rpm De-clicker Starting Point - (Flat Preamp) Mono";
  if (a.shellac) {
    if (a.american)
      return a.riaa ? "Shellac American 78 rpm De-clicker Starting Point - (RIAA Preamp)"
                    : "Shellac American 78 rpm De-clicker Starting Point - (Flat Preamp)";
    return a.riaa ? "Shellac European 78 rpm De-clicker Starting Point - (RIAA Preamp)"
                  : "Shellac European 78 rpm De-clicker Starting Point - (Flat Preamp)";
  }
  if (a.electrical)
    return a.riaa ? "Vertical Cut Electrical Record De-clicker Starting Point - (RIAA Preamp)"
                  : "Vertical Cut Electrical Record De-clicker Starting Point - (Flat Preamp)";
  return a.riaa ? "Vertical Cut Acoustical Record De-clicker Starting Point - (RIAA Preamp)"
                : "Vertical Cut Acoustical Record De-clicker Starting Point - (Flat Preamp)";
}

// Rows 0 to 5 have a preset of their own. A negative row, as for no selection, and any from 6
// upwards get the general one.
const char* WizardNoisePreset(int row) {
  static const char* const presets[] = {"33 RPM LP Starting Point",
                                        "45 RPM Starting Point",
                                        "78 RPM Electrical Starting Point",
                                        "78 RPM Acoustical Starting Point",
                                        "80 RPM Vertical Cut Disc Starting Point",
                                        "160 RPM Vertical Cut Cylinder Starting Point"};
  if (row >= 0 && row < static_cast<int>(std::size(presets))) return presets[row];
  return "General Purpose (Flatline Response) Starting Point";
}

// Lists the section and name of each preset that the tasks and the wizard can ask for, so the
// names can be compared with the presets that exist. New tasks are picked up from the table by
// themselves.
std::vector<NamedPreset> TaskAndWizardPresets() {
  std::vector<NamedPreset> presets;
  for (const TaskCommand& task : TaskCommands()) {
    if (task.action == TaskAction::FilterPreset) {
      const FilterTypeRow* row = FindFilterType(task.type);
      // A type that FindFilterType does not know keeps its place with an empty section, so the
      // entry shows up as unmatched instead of vanishing.
      presets.push_back({row ? row->shortName : "", task.preset});
    } else if (task.action == TaskAction::MultiFilterPreset) {
      presets.push_back({kMultifilterSection, task.preset});
    }
  }
  // Six yes-or-no answers make 64 combinations, one bit for each. For example 33 is 1 + 32, vinyl
  // and riaa, which gives the mono vinyl preset for the RIAA preamp.
  for (int bits = 0; bits < 64; ++bits) {
    WizardAnswers a;
    a.vinyl = bits & 1;
    a.shellac = bits & 2;
    a.american = bits & 4;
    a.electrical = bits & 8;
    a.stereo = bits & 16;
    a.riaa = bits & 32;
    const std::string name = WizardChainPreset(a);
    // The 64 combinations lead to just 12 different names, so each name is added the first time it
    // turns up.
    if (std::none_of(presets.begin(), presets.end(), [&](const NamedPreset& p) { return p.name == name; }))
      presets.push_back({kMultifilterSection, name});
  }
  const FilterTypeRow* noise = FindFilterType(8);
  // Row 6 is one past the last named row and brings in the general preset that WizardNoisePreset
  // falls back to.
  for (int row = 0; row <= 6; ++row) presets.push_back({noise ? noise->shortName : "", WizardNoisePreset(row)});
  return presets;
}

// Gives an empty string when the name is found in neither place.
std::string ShippedDataPath(const std::string& name) {
  const fs::path program = platform::ProgramFolder();
  std::error_code ec;
  // The program's own folder wins over the shared one. For a program in /usr/bin the second
  // candidate is /usr/bin/../share/vexor, which lexically_normal turns into /usr/share/vexor by
  // editing the text, without following links.
  for (const fs::path& candidate : {program / name, program / ".." / "share" / "vexor" / name}) {
    if (fs::exists(candidate, ec)) return candidate.lexically_normal().string();
  }
  return {};
}

std::string ShippedPresetFolder() {
  const std::string folder = ShippedDataPath("presets");
  std::error_code ec;
  // ShippedDataPath also accepts a plain file of that name, so the type is checked here. An empty
  // path is no directory either and comes back empty, which InstallShippedPresets takes as nothing
  // to do.
  return fs::is_directory(folder, ec) ? folder : std::string();
}

// Copies the preset files that the target lacks and returns how many were copied. A file that is
// already there stays as it is, so a second run copies nothing new and the user's changes are
// kept.
int InstallShippedPresets(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return 0;
  int copied = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    // Errors on one file go into a code of their own. Put into ec, they could end the loop and
    // leave the remaining presets uncopied.
    std::error_code typeError;
    if (!it->is_regular_file(typeError) || !platform::ExtensionIs(it->path(), "pst")) continue;
    // The path below the source folder is kept, so a preset in a subfolder lands in the same
    // subfolder of the target.
    const fs::path target = fs::path(to) / fs::relative(it->path(), from, typeError);
    if (typeError || fs::exists(target, typeError)) continue;
    fs::create_directories(target.parent_path(), typeError);
    // The error code is tested and not the result of create_directories, which is false when the
    // folder already exists. copy_file returns true for a real copy, so skipped files are not
    // counted.
    if (!typeError && fs::copy_file(it->path(), target, fs::copy_options::skip_existing, typeError)) ++copied;
  }
  return copied;
}

}  // namespace app
