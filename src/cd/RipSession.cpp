/*
 * Builds the track table from a disc's table of contents, rips the chosen rows one at a time
 * through a CdRipper, and hands the finished files to the playlist and library. Rip sets the
 * ripper's per-run state, waits for each track before starting the next and gathers a Result;
 * AfterRip reads that Result along with the ripper's current options, so these must not change
 * between the two calls. The window settings and the naming template stand apart from the rip
 * itself.
 */
#include "cd/RipSession.h"

#include <cstdio>
#include <filesystem>

#include "cd/CdRipper.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"
#include "wave/PeakFile.h"

namespace {

constexpr unsigned kTotalTime = 1533;
constexpr unsigned kEmptyFileName = 55200;
constexpr unsigned kAppendToFile = 55201;

// Text beyond 511 characters is cut, which a long file name can reach. Arguments go straight to
// snprintf, so strings must be passed as c_str().
template <class... Args>
std::string Printf(const char* format, Args... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// Fractions of a second are dropped: 225.9 gives "3:45".
std::string MinutesSeconds(double seconds) {
  const int whole = static_cast<int>(seconds);
  return Printf("%d:%02d", whole / 60, whole % 60);
}

}  // namespace

std::vector<RipTrackRow> BuildRipTrackRows(const CdToc& toc, const std::string& nameTemplate,
                                           const std::string& artist, const std::string& discTitle) {
  std::vector<RipTrackRow> rows;
  // The TrackCount test keeps an empty table from producing rows, whatever its first and last
  // numbers hold.
  for (int n = toc.firstTrack; n <= toc.lastTrack && toc.TrackCount() > 0; ++n) {
    RipTrackRow row;
    row.number = n;
    const double seconds = toc.TrackSeconds(n);
    if (toc.Track(n).data) {
      row.data = true;
      row.name = Printf("Data track %02d", n);
      // The size is estimated from playing time at 176400 bytes per second, in decimal units: 5
      // seconds show as 882.0 KB, 10 seconds as 1.8 MB.
      const double kilobytes = seconds * 176400.0 / 1000.0;
      row.time = kilobytes > 1000.0 ? Printf("%8.1f MB", kilobytes / 1000.0) : Printf("%8.1f KB", kilobytes);
    } else {
      row.name = FillTrackNameTemplate(nameTemplate, n, "Track", artist, discTitle);
      row.time = MinutesSeconds(seconds);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string RipTotalTimeText(const CdToc& toc) {
  if (toc.entries.empty()) return {};
  // The lead-out's position serves as the total, so nothing is summed over the rows.
  return platform::LoadString(kTotalTime) + " " + MinutesSeconds(toc.LeadOut().Seconds());
}

std::string RipPlaylistName(const std::string& discTitle, const std::string& artist) {
  if (!discTitle.empty()) return discTitle;
  if (!artist.empty()) return artist;
  return "CDRip";
}

std::string RebuildNameTemplate(const std::vector<NameTemplatePart>& parts, int separator, std::string* example) {
  static const char* const kSeparators[] = {"-", " ", ","};
  const char* joiner = kSeparators[separator >= 0 && separator <= 2 ? separator : 0];
  std::string result;
  for (const NameTemplatePart& part : parts) {
    if (!part.checked) continue;
    // The joiner goes in only once something precedes it, so unchecked parts leave no stray
    // separators: "<Track>", an unchecked "<Artist>" and "<Title>" with separator 0 give
    // "<Track>-<Title>".
    if (!result.empty()) result += joiner;
    result += part.part;
  }
  if (example) *example = FillTrackNameTemplate(result, 1, "Song Title", "Artist", "Album");
  return result;
}

RipWindowSettings RipWindowSettings::Load() {
  constexpr const char* section = "CDRip";
  RipWindowSettings s;
  // With an error code, current_path yields an empty path on failure instead of throwing.
  std::error_code ec;
  // A folder whose name is not UTF-8 is kept escaped in the settings file.
  s.path = CollapseDoubleBackslashes(platform::PathFromShownText(
      platform::GetProfileString(section, "Path", std::filesystem::current_path(ec).string())));
  s.format = platform::GetProfileInt(section, "RipToMP3", 0);
  if (s.format < 0 || s.format > 2) s.format = 0;
  s.useDiskNames = platform::GetProfileInt(section, "UseDiskNames", 0) != 0;
  // Must follow the format check: a stored format of 7 has become 0 by now and keeps one-file
  // mode, while 1 or 2 clears it.
  s.oneFile = platform::GetProfileInt(section, "RipToOneFile", 0) != 0 && s.format == 0;
  s.ripAll = platform::GetProfileInt(section, "RipAllTracks", 0) != 0;
  // Only the lower bound can be checked here; DriveToSelect applies the upper one once the drives
  // are counted.
  s.driveIndex = std::max(0, platform::GetProfileInt(section, "DrvIdx", 0));
  s.column0Width = std::max(0, platform::GetProfileInt(section, "Col0Width", 0));
  s.column1Width = std::max(0, platform::GetProfileInt(section, "Col1Width", 0));
  return s;
}

void RipWindowSettings::Save() const {
  constexpr const char* section = "CDRip";
  platform::WriteProfileInt(section, "DrvIdx", driveIndex);
  platform::WriteProfileString(section, "Path", path);
  platform::WriteProfileInt(section, "RipToMP3", format);
  platform::WriteProfileInt(section, "Col0Width", column0Width);
  platform::WriteProfileInt(section, "Col1Width", column1Width);
  platform::WriteProfileInt(section, "UseDiskNames", useDiskNames ? 1 : 0);
  platform::WriteProfileInt(section, "RipAllTracks", ripAll ? 1 : 0);
  platform::WriteProfileInt(section, "RipToOneFile", oneFile ? 1 : 0);
}

// Returns -1 without drives; a stored index of 3 with two drives selects 1, and the stored value
// stays as it was.
int RipWindowSettings::DriveToSelect(int driveCount) const {
  if (driveCount <= 0) return -1;
  return std::min(driveIndex, driveCount - 1);
}

RipSession::Result RipSession::Rip(const std::string& device, const std::vector<RipTrackRow>& rows,
                                   const std::vector<int>& selected, bool ripAll, const std::string& folder) {
  Result result;
  const CdRipOptions& o = m_ripper.options;
  const bool oneFile = o.oneFile && o.format == kCdRipWav;
  // Clears what an earlier rip left behind: a standing cancel would end this one after its first
  // track, and old markers would go into the new peak file.
  m_ripper.ResetCancel();
  m_ripper.ClearMarkers();
  m_ripper.appendToFile = false;
  std::vector<int> chosen = selected;
  if (ripAll) {
    chosen.clear();
    for (size_t i = 0; i < rows.size(); ++i) chosen.push_back(static_cast<int>(i));
  }
  std::string oneFilePath;
  for (int index : chosen) {
    // Indexes that no longer fit the table are passed over before they are used.
    if (index < 0 || index >= static_cast<int>(rows.size())) continue;
    const RipTrackRow& row = rows[static_cast<size_t>(index)];
    if (row.data) continue;  // a data track read as audio is noise
    const std::string fileName = RipFileName(row.name, o.format, oneFile, o.discTitle);
    if (fileName.empty()) {
      platform::AfxMessageBox(kEmptyFileName);
      continue;
    }
    m_ripper.trackTitle = CleanCdFileName(row.name);
    // In one-file mode the first track to get this far fixes the path for all later ones. The
    // folder is joined as it is, so it must end with its separator.
    const std::string path = oneFile && !oneFilePath.empty() ? oneFilePath : folder + fileName;
    if (oneFile && oneFilePath.empty()) {
      std::error_code ec;
      // Asked once per rip, before anything is written. Cancel leaves oneFilePath empty, so the
      // peak step after the loop is skipped as well.
      if (std::filesystem::exists(path, ec)) {
        int answer = platform::AfxMessageBox(platform::LoadFormatString1(kAppendToFile, path),
                                             platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
        if (answer == platform::IDCANCEL) {
          result.cancelled = true;
          break;
        }
        m_ripper.appendToFile = answer == platform::IDYES;
      }
      oneFilePath = path;
    }
    if (onInfo) onInfo(Printf("Ripping track %d to file %s", row.number, fileName.c_str()));
    // Waiting here makes the Cancelled, TrackEnd and Target calls below speak of this track.
    if (m_ripper.RipTrack(device, row.number, path)) m_ripper.WaitForTrack();
    if (m_ripper.Cancelled()) {
      result.cancelled = true;
      break;
    }
    if (oneFile) continue;
    // A failed track has no file to list; a track the user chose not to overwrite keeps its old one.
    const CdTrackEnd end = m_ripper.TrackEnd();
    std::error_code ec;
    if (end == CdTrackEnd::Failed) {
      result.failed.push_back(row.number);
      if (onInfo) onInfo(Printf("ERROR: Track %d could not be ripped to file %s", row.number, fileName.c_str()));
      continue;
    }
    if (end == CdTrackEnd::Skipped && !std::filesystem::is_regular_file(m_ripper.Target(), ec)) continue;
    result.files.push_back(m_ripper.Target());
    if (o.openFiles && o.format == kCdRipWav) result.open.push_back(m_ripper.Target());
  }
  // A one-file rip cancelled midway still gets its peaks and markers and can be opened, but stays
  // out of `files`.
  if (oneFile && !oneFilePath.empty() && std::filesystem::exists(oneFilePath)) {
    const std::vector<MarkerSlot>& markers = m_ripper.Markers();
    CPeakFile peaks;
    peaks.BuildPeakFile(oneFilePath, 0, 0, static_cast<int>(markers.size()), markers.data());
    if (!result.cancelled) result.files.push_back(oneFilePath);
    if (o.openFiles) result.open.push_back(oneFilePath);
  }
  return result;
}

std::string RipSession::AfterRip(const Result& result, IRipLibraryHost& host) {
  // With playlist creation switched off the library gets no tracks either.
  if (result.cancelled || result.files.empty() || !GetGlobals().CreatePlaylist) return {};
  const CdRipOptions& o = m_ripper.options;
  std::string name = RipPlaylistName(o.discTitle, o.artist);
  std::vector<TuneRecord> records;
  int number = 1;
  for (const std::string& file : result.files) {
    TuneRecord record;
    record.Title = GetFileTitlePart(file);
    record.FileName = GetFileNameIfPath(file);
    record.Path = GetDirectoryPart(file);
    record.Album = o.discTitle;
    record.Artist = o.artist;
    // Numbers follow the position in the list, not the disc: ripped tracks 2 and 5 become 1 and 2.
    record.TrackNum = number++;
    records.push_back(std::move(record));
  }
  if (!host.SavePlaylist(name, result.files, records)) {
    // One retry under another name; an empty name ends the attempt without a second save.
    name = host.UniquePlaylistName(name);
    if (name.empty() || !host.SavePlaylist(name, result.files, records)) {
      // The numbered name is one the library has no playlist of: refused, it could not be written.
      name.clear();
      platform::AfxMessageBox(IDS_LIBRARY_CREATE_PLAYLIST_FAILED);
    }
  }
  for (const TuneRecord& record : records) {
    if (host.CheckForDupes() && host.ContainsFile(record)) continue;
    host.AddTune(record);
  }
  if (!name.empty()) host.SelectPlaylist(name);
  return name;
}
