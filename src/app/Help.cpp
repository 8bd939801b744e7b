/*
 * Serves help pages from a table built into the program and shows them in one reusable browser
 * window. A request names a topic number: ShowTopic makes the window if none is open, and Show
 * turns the number into HTML, either the contents list or a single page. Links in that HTML use
 * the form help:number and come back through the window's click handler into Show, so pages and
 * contents lead to each other without any files on disk. The window deletes itself on closing, and
 * the guarded pointer to it then reads as null, which makes the next request build a new one.
 */
#include "app/Help.h"

#include <QPointer>

#include <map>

#include "app/CommandTables.h"

namespace app {

namespace {

// Topic number of the contents page. It has no entry in the table, so Show tests for it before any
// lookup, and the link help:0 at the foot of each page spells out the same number; change both
// together.
constexpr unsigned kContents = 0;
// Stands in for topics that have no page. This number must keep its entry in the table, because
// HelpPageHtml and Show use the result of this second lookup without testing it again.
constexpr unsigned kDefaultTopic = 1025;

// Built on the first call and kept until the program ends, so pointers to its entries stay valid.
// The map is sorted by number, which also fixes the order of the contents list. Several numbers
// may carry the same title, as 1115 and 1121 do, and each then gets its own line there.
const std::map<unsigned, HelpTopic>& Topics() {
  static const std::map<unsigned, HelpTopic> topics = {
      {1021, {"Restoring a recording", "The usual order of work: open the recording, listen through it, remove impulse noise first, then continuous noise and hum, then adjust the tone, and save the result under a new name. Start with the Tasks Pane's record-restoration steps if you are unsure."}},
      {1025, {"Vexor help", "Vexor restores, edits and examines audio recordings. Open a file with File > Open Source, choose a filter from the Restoration, Effects or Forensics menus, preview it and run it; the result appears in the lower pane until you keep it."}},
      {1036, {"Burning a data disc", "Writes files and folders to a recordable disc. Add the files, choose the drive and the options, and start the burn."}},
      {1037, {"About Vexor", "Shows the version of Vexor, the memory available and the free space in the folder for temporary files."}},
      {1040, {"Ripping audio CD tracks", "Copies the tracks of an audio CD into wave files (or MP3 files) in the folder you choose."}},
      {1050, {"Working with dialog windows", "Filter and tool windows stay open beside the waveform. Their settings can be stored as presets and recalled by name."}},
      {1052, {"Cut", "Removes the selection from the file and keeps it on the clipboard. In FastEdit mode the cut is queued until you save."}},
      {1054, {"Copy", "Copies the selection into the clipboard wave file, ready to paste into this or another recording."}},
      {1056, {"Paste", "Inserts the clipboard wave at the cursor, or replaces the selection with it."}},
      {1064, {"Crossfade", "Blends the end of one file into the start of another over the length you choose."}},
      {1073, {"Fade in, fade out and gain change", "Changes the level of the selection gradually or by a fixed amount."}},
      {1087, {"Recording", "Records from the chosen input into a wave file, with level meters, a record gate and timed starts."}},
      {1093, {"Timer recording", "Starts and stops a recording at set times of day, once or every day."}},
      {1094, {"Make Waves", "Generates test tones and noise into a new wave file."}},
      {1096, {"Opening and saving files", "Wave files open directly; MP3, WMA, Ogg Vorbis, FLAC, AIFF and AAC files are converted into a wave file beside them first. Save As writes wave, Broadcast Wave and the compressed formats."}},
      {1098, {"Splitting and recombining files", "Cuts a long recording into parts at markers or fixed lengths, or joins parts into one file."}},
      {1099, {"Managing presets", "Exports, imports and deletes the stored presets of the filters."}},
      {1101, {"Batch editing", "Runs a list of operations over many files without further questions."}},
      {1104, {"EZ Clean", "A one-window restoration filter that removes clicks and continuous noise with a few simple controls."}},
      {1105, {"Multi-Filter", "Chains several filters into one run, with a preview of the whole chain."}},
      {1110, {"EZ Impulse Noise", "Removes clicks and pops with a single sensitivity control."}},
      {1111, {"Expert impulse noise", "Detects and repairs clicks, pops and crackle with the detector's settings in full."}},
      {1112, {"Narrow crackle filter", "Repairs dense, short crackle that the click filter leaves."}},
      {1113, {"Big click", "Repairs long clicks and scratches by interpolating across them."}},
      {1114, {"Continuous noise", "Reduces hiss, hum and other steady noise from a noise print taken from the recording."}},
      {1115, {"Notch filter", "Removes a narrow band around one frequency, such as a whistle or a hum line."}},
      {1116, {"Dynamic noise", "Reduces noise that rises and falls with the signal."}},
      {1118, {"Low pass filter", "Removes everything above the cut-off frequency."}},
      {1119, {"Band pass filter", "Keeps the band between two frequencies and removes the rest."}},
      {1120, {"High pass filter", "Removes everything below the cut-off frequency, such as rumble or wind noise."}},
      {1121, {"Notch filter", "Removes a narrow band around one frequency."}},
      {1122, {"Median filter", "Smooths short spikes by taking the median of neighbouring samples."}},
      {1123, {"Averaging filter", "Smooths the signal by averaging neighbouring samples."}},
      {1124, {"10 band graphic equaliser", "Raises or lowers ten frequency bands."}},
      {1125, {"20 band graphic equaliser", "Raises or lowers twenty frequency bands."}},
      {1127, {"Parametric equaliser", "Shapes the tone with bands whose frequency, width and gain you set."}},
      {1128, {"File conversions", "Converts the channels, sample rate or word length of a file."}},
      {1132, {"Reverb", "Adds room ambience to a dry recording."}},
      {1133, {"Echo", "Adds repeated, fading copies of the signal."}},
      {1134, {"Virtual valve amplifier", "Adds the warmth of valve amplification through harmonic shaping."}},
      {1135, {"Dynamics processor", "Compresses, expands or limits the level of the signal."}},
      {1137, {"Channel blender", "Mixes, swaps and inverts the channels of a stereo recording."}},
      {1138, {"Enhancer", "Brightens a dull recording by adding upper harmonics."}},
      {1139, {"Change speed and pitch", "Plays the recording faster or slower, changing pitch with speed, or corrects the speed of a transfer."}},
      {1141, {"Stretch and squish", "Changes pitch without tempo, or tempo without pitch."}},
      {1142, {"Filter sweeper", "Sweeps a filter across the spectrum over time."}},
      {1143, {"Sub-harmonic synthesizer", "Adds bass an octave below the signal."}},
      {1144, {"Overtone synthesizer", "Adds overtones to thicken the sound."}},
      {1145, {"EZ Enhancer", "A one-window tone enhancer for dull recordings."}},
      {1149, {"Brick wall filter", "A very steep filter for forensic band limiting."}},
      {1154, {"Voice identification", "Compares voice samples by their spectral features."}},
      {1155, {"De-clipper", "Rebuilds the peaks of a recording that was clipped."}},
      {1174, {"Chopping a file", "Cuts a file into equal parts."}},
      {1175, {"Find and mark silence", "Places markers at the silent gaps of a recording."}},
      {1177, {"Normalize", "Raises the level of the file or selection so that its peak reaches the level you choose."}},
      {1178, {"Burning an audio CD", "Writes wave files as the tracks of an audio CD."}},
      {1180, {"Spectrum analyser", "Shows the spectrum of the signal while it plays, or of the selection."}},
      {1184, {"XY display", "Shows the left channel against the right to judge stereo phase and balance."}},
      {1185, {"Progress and the cursor position window", "Shows how far a long operation has come, and where the cursor and selection are."}},
      {1187, {"Preferences", "Folders, editing mode, sound card and display settings."}},
      {1190, {"Playing a file", "Plays the file or the selection; the play controls pause, stop and skip."}},
      {1191, {"Recording a file", "Opens the recording window."}},
      {1192, {"Stopping playback", "Stops playing or recording."}},
      {1193, {"Looped playback", "Plays the selection again and again until you stop."}},
      {1206, {"Editing a recording", "Select with the mouse, then cut, copy, paste, mute or fade the selection; Undo takes edits back."}},
      {1220, {"About Vexor", "Shows the version of Vexor, the memory available and the free space for temporary files."}},
      {1306, {"VST effect plug-ins", "Runs VST effect plug-ins over the recording."}},
      {1309, {"Virtual phono preamp", "Applies the playback curve of a phono preamp to records transferred flat."}},
      {1310, {"Spectral filter", "Removes or keeps regions of the spectrogram that you draw."}},
      {1311, {"Frequency tracking", "Follows the mains hum frequency through a recording to check it for edits."}},
      {1312, {"Edit detection", "Finds places where a recording may have been cut, by DC offset and other traces."}},
      {1313, {"Waveform statistics", "Measures peak, RMS, crest factor and DC offset of the selection."}},
      {1315, {"Comparative histogram", "Compares the amplitude histograms of two recordings or two parts of one."}},
      {1316, {"Forensic clipper", "Finds and marks the clipped parts of a recording."}},
      {1321, {"30 band graphic equaliser", "Raises or lowers thirty frequency bands."}},
      {1322, {"EZ Forensics", "A one-window filter that makes speech clearer in forensic recordings."}},
      {1324, {"Adaptive filter", "Removes noise that can be predicted, such as tones and hum, as it changes."}},
      {1326, {"Polynomial filter", "Reshapes the waveform by a polynomial transfer curve."}},
      {1327, {"Cell phone noise filter", "Reduces the buzz that mobile phones put into nearby recordings."}},
      {1328, {"Speech filter", "Reduces the noise between and behind speech."}},
      {1329, {"Voice down converter", "Lowers the pitch of a voice for analysis."}},
      {1338, {"Silence removal", "Removes the silent parts of a recording."}},
      {1339, {"DSS", "Dynamic spectral subtraction for heavy background noise."}},
      {1340, {"MP3 options", "Chooses the bit rate, mode and tags of an MP3 file that Vexor writes."}},
      {1368, {"Record restoration wizard", "Three steps from a worn record to a cleaner recording. Step 1 asks what kind of record and preamp you used and opens the Multi-Filter with a de-clicking chain made for it. Step 2 converts the file to 44.1 kHz, 16 bits when you want an MP3 or a CD. Step 3 asks for the record type and opens the continuous-noise filter with a hiss-removal starting point. Each step can be run alone; listen to the preview and adjust before you run."}},
      {1369, {"Restoration step 1: record and preamp", "Answer the questions about the preamp (RIAA or flat), stereo or mono, and the kind of disc. The answers choose a Multi-Filter chain that removes clicks and crackle and, for a flat preamp, applies the record's playback curve."}},
      {1370, {"Restoration step 2: CD format", "Converts the open recording into a new file at 44.1 kHz and 16 bits with flat dither, under a new name beside the original, and opens it. The original is not changed."}},
      {1371, {"Restoration step 3: surface hiss", "Choose the record type from the list; the continuous-noise filter opens with a starting point for that kind of record. Take a noise print from a quiet groove before you run it."}},
  };
  return topics;
}

// QPointer turns null by itself when the window is destroyed. A plain pointer would dangle after
// the user closes the window, since closing deletes it.
QPointer<CHelpWindow> g_window;

// Makes plain text fit to stand between HTML tags. It works in a single pass over the input, so
// the ampersand of an inserted entity is not escaped again: "a<b & c" becomes "a&lt;b &amp; c".
// Quotation marks pass through unchanged, so the result is meant for element text and not for
// attribute values.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else
      out += c;
  }
  return out;
}

}  // namespace

// The pointer leads into the static table, so callers must not free it and may keep it. Topic 0
// gives null like any other number without an entry; the contents page has to be handled by the
// caller.
const HelpTopic* FindHelpTopic(unsigned topic) {
  auto it = Topics().find(topic);
  return it == Topics().end() ? nullptr : &it->second;
}

std::string HelpPageHtml(unsigned topic) {
  const HelpTopic* page = FindHelpTopic(topic);
  // A number without an entry falls back here. For example, 1053 is not in the table, so its
  // request gives the page of 1025, heading included.
  if (!page) page = FindHelpTopic(kDefaultTopic);
  // Title and text are escaped because they are plain text in the table; the tags around them are
  // not. The link's number is read back by the click handler set up in the constructor.
  return "<html><body><h2>" + Escape(page->title) + "</h2><p>" + Escape(page->text) +
         "</p><hr><p><a href=\"help:0\">Contents</a></p></body></html>";
}

// Runs through the whole table in ascending order of topic number, so a new entry appears here
// without further work. Entry 1052 becomes a link to help:1052 with the text "Cut".
std::string HelpContentsHtml() {
  std::string html = "<html><body><h2>Vexor Help: Contents</h2><ul>";
  for (const auto& [topic, page] : Topics())
    html += "<li><a href=\"help:" + std::to_string(topic) + "\">" + Escape(page.title) + "</a></li>";
  return html + "</ul></body></html>";
}

// Private, so that windows come from ShowTopic alone and g_window knows about them. The owner
// becomes the Qt parent, which means that the help window is destroyed along with it.
CHelpWindow::CHelpWindow(QWidget* owner) : QTextBrowser(owner) {
  // A widget with a parent is normally embedded in that parent; this flag makes it a window of its
  // own while it keeps the parent as owner.
  setWindowFlag(Qt::Window);
  // Closing destroys the object instead of hiding it, and that in turn clears g_window. The page
  // last shown is therefore not remembered after a close.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Vexor Help");
  setObjectName("HelpWindow");
  // Stops QTextBrowser from trying to load a clicked link as a document itself. The anchorClicked
  // signal still arrives, and the handler below decides what to show.
  setOpenLinks(false);
  resize(560, 480);
  // In help:1052 the scheme is "help" and the path is "1052", which goes to Show as a number. A
  // path that is not a number converts to 0 and so opens the contents. Links with another scheme
  // are ignored.
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (url.scheme() == "help") Show(url.path().toUInt());
  });
}

// Null while no help window exists, both before the first request and after a close, so callers
// have to test the result.
CHelpWindow* CHelpWindow::Instance() { return g_window; }

// The owner counts only when a window has to be made. If one is already open it keeps its first
// owner, and just its page changes. The returned window deletes itself on closing, so a caller
// should not hold the plain pointer for long.
CHelpWindow* CHelpWindow::ShowTopic(unsigned topic, QWidget* owner) {
  if (!g_window) g_window = new CHelpWindow(owner);
  // Show with a capital letter is this class's own method and loads the page; show in the next
  // line is Qt's and makes the window visible. Loading first means that the window never appears
  // empty.
  g_window->Show(topic);
  g_window->show();
  // A window that is already open may lie behind others, and show() alone would not bring it
  // forward.
  g_window->raise();
  return g_window;
}

// Loads a page into the window and sets the title to match; it serves both ShowTopic and clicked
// links. The number is stored as requested, before any fallback, so after a request for 1053
// CurrentTopic gives 1053 although the page of 1025 is on view.
void CHelpWindow::Show(unsigned topic) {
  m_topic = topic;
  setHtml(QString::fromStdString(topic == kContents ? HelpContentsHtml() : HelpPageHtml(topic)));
  // The title names the page shown, as the page's own heading does.
  const HelpTopic* page = topic == kContents ? nullptr : FindHelpTopic(topic);
  // Repeats the fallback of HelpPageHtml, and the two must stay alike or the title would name
  // another page than the heading. After this line a null page can only mean the contents.
  if (topic != kContents && !page) page = FindHelpTopic(kDefaultTopic);
  // The std::string around "Contents" makes both branches a string, which the + needs; two plain
  // character pointers could not be joined that way.
  setWindowTitle(QString::fromStdString("Vexor Help - " + (page ? page->title : std::string("Contents"))));
}

}  // namespace app
