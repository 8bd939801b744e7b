// Chop file into pieces: the active pane's file is cut at its markers into wave files in a chosen
// folder, optionally opened, listed in a library playlist, and the chopped file deleted.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/DocumentHost.h"
#include "document/PlaylistStoreInterface.h"
#include "document/VexorDoc.h"
#include "document/VexorDocCommon.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "document/WaveUtils.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"

namespace fs = std::filesystem;
using namespace vexordoc;

namespace {

constexpr const char* kChopSection = "ChopFile";
// With this many markers the numeric suffix has three digits.
constexpr int kThreeDigitMarkers = 100;
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

std::string Format(const char* format, const std::string& text, int number) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, text.c_str(), number);
  return buffer;
}

// A name that stays a file of the chosen folder: one that holds a separator or a control
// character, or is "." or "..", is made plain (labels may come from a peak file or a session that
// arrived with the recording). An empty name gets `fallback`.
std::string PlainFileName(std::string name, const std::string& fallback) {
  const bool hasControl =
      std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  if (hasControl || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
    SanitizeFileName(name);
  return name.empty() ? fallback : name;
}

bool PathTaken(const std::string& path) {
  std::error_code ec;
  // A dangling link counts: writing through it would create its target elsewhere.
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

void CVexorDoc::OnMarkerChopFile() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  const bool sourcePane = !m_pView || m_pView->GetSourceActive();
  const std::string path = sourcePane ? GetPathName() : m_strDestPath;
  const int markerCount = std::clamp(pane->GetMarkerCount(), 0, kMaxMarkers);
  const MarkerSlot* table = pane->GetMarkerTable();
  if (markerCount == 0 || !table) {
    platform::AfxMessageBox(IDS_CHOP_NO_MARKERS);
    return;
  }
  if (path.empty()) return;
  // A new recording's file, a recovered take's, and a result held in the working folder are working
  // files of the program: pieces beside them and named after them would be the user's sound named as
  // working files in a hidden folder the sweeps clear. They are offered where a save would offer the
  // file, under its name of its own.
  const bool workingFile =
      (sourcePane && IsNewRecording()) || InTempFolder(path);
  const std::string proposed = workingFile ? NameOfItsOwn() : path;
  std::string title = GetFileNamePart(proposed);
  if (const size_t dot = title.rfind('.'); dot != std::string::npos) title.erase(dot);

  ChopFileValues values;
  values.baseName = title;
  values.sourceFile = GetPathName();
  values.folder = GetDirectoryPart(proposed);
  values.firstName = title + "1";
  values.preserveOriginal = platform::GetProfileInt(kChopSection, "PreserveOrig", 1);
  values.createPlayList = platform::GetProfileInt(kChopSection, "CreatePlayList", 1);
  values.suffixType = platform::GetProfileInt(kChopSection, "SuffixType", 0);
  values.openChopped = platform::GetProfileInt(kChopSection, "OpenChopped", 1);
  const std::optional<ChopFileValues> chosen = DocumentHost().ShowChopFileDialog(values);
  if (!chosen) return;
  const ChopFileValues& options = *chosen;
  platform::WriteProfileString(kChopSection, "BaseName", options.baseName);
  platform::WriteProfileInt(kChopSection, "CreatePlayList", options.createPlayList);
  platform::WriteProfileInt(kChopSection, "SuffixType", options.suffixType);
  platform::WriteProfileInt(kChopSection, "PreserveOrig", options.preserveOriginal);
  platform::WriteProfileInt(kChopSection, "OpenChopped", options.openChopped);

  const std::string folder = options.folder.empty() ? GetDirectoryPart(path) : options.folder;
  if (::access(folder.c_str(), W_OK) != 0) {
    const int answer =
        platform::MessageBox(platform::LoadFormatString1(IDS_BATCH_CREATE_DIR_QUESTION, folder), {}, platform::MB_YESNO);
    if (answer == platform::IDYES) {
      std::error_code ec;
      fs::create_directories(folder, ec);
      if (ec || !fs::is_directory(folder, ec)) {
        platform::AfxMessageBox(IDS_BATCH_CREATE_DIR_ERROR);
        return;
      }
    }
  }

  platform::BeginWaitCursor();
  struct WaitCursorEnd {
    ~WaitCursorEnd() { platform::EndWaitCursor(); }
  } waitCursorEnd;
  // The markers are copied first: opening a piece may repaint or change the pane.
  const std::vector<MarkerSlot> markers(table, table + markerCount);
  const int64_t length = pane->GetLength();
  const std::string baseName = PlainFileName(options.baseName, title);
  CWaveUtils utils;
  std::vector<std::string> pieces;
  int64_t previousEnd = 0;
  for (int i = 0; i <= markerCount; ++i) {
    std::string name;
    switch (options.suffixType) {
      case 1: name = baseName + static_cast<char>('a' + i); break;
      case 2: {
        const std::string number = Format("%s%02d", std::string(), i + 1);
        if (i == 0)
          name = PlainFileName(options.firstName, baseName + number);
        else
          name = PlainFileName(std::string(markers[static_cast<size_t>(i - 1)].label,
                                           strnlen(markers[static_cast<size_t>(i - 1)].label, sizeof markers[0].label)),
                               baseName + number);
        break;
      }
      default:
        name = Format(markerCount == kThreeDigitMarkers ? "%s%03d" : "%s%02d", baseName, i + 1);
        break;
    }
    const std::string piece = JoinPath(folder, name + ".wav");
    int64_t end = length;
    if (i < markerCount) {
      const uint32_t position = markers[static_cast<size_t>(i)].position;
      if (position == kNoPosition || position > length) continue;
      end = position;
    }
    if (end <= previousEnd) continue;
    if (PathTaken(piece)) {
      platform::MessageBox(platform::LoadFormatString1(IDS_CHOP_PIECE_EXISTS, piece));
      return;
    }
    platform::ShowStatusText(platform::LoadFormatString1(IDS_CHOP_CHOPPING, piece));
    bool copied;
    if (m_bFastEdit && sourcePane)
      copied = utils.CopyRange(m_SourceWave, piece, previousEnd, end, 0, 0);
    else
      copied = utils.CopyRangeToFile(path, piece, previousEnd, end, 0, 0);
    if (!copied) {
      platform::AfxMessageBox(IDS_CHOP_COPY_FAILED);
      return;
    }
    pieces.push_back(piece);
    previousEnd = end;
    if (options.openChopped) {
      platform::ShowStatusText(platform::LoadFormatString1(IDS_CHOP_OPENING, piece));
      DocumentHost().OpenDocumentFile(piece);
      platform::PumpMessages();
    }
  }

  if (!options.preserveOriginal && SaveModified()) {
    // The pieces hold all of it now. Only the chopped file goes (the destination when the lower
    // pane was chopped), with its peak and session files.
    m_SourceWave.Close();
    m_DestWave.Close();
    OnCloseDocument();
    DeleteWaveAndPeakFile(path);
    std::error_code ec;
    fs::remove(CWaveUtils::GetSessionFileName(path), ec);
  }
  platform::ShowStatusText(platform::LoadString(IDS_CHOP_DONE));

  if (options.createPlayList && !pieces.empty()) {
    // Named as the file is offered: a working file's own name would put the user's playlist in the
    // library under the name of a file the program removes.
    std::string playlist = GetFileTitlePart(proposed);
    IPlaylistStore& store = PlaylistStore();
    bool saved = store.SavePlaylist(playlist, pieces);
    if (!saved) {
      // A name the user's playlists already have, or one that cannot be written: numbered among the
      // library's playlists. Refused again, the playlist could not be written.
      playlist = store.NumberedPlaylistName(playlist);
      saved = !playlist.empty() && store.SavePlaylist(playlist, pieces);
    }
    if (saved)
      DocumentHost().ShowLibraryPlaylist(playlist);
    else
      platform::AfxMessageBox(IDS_LIBRARY_CREATE_PLAYLIST_FAILED);
  }
  ShowReady();
  platform::AfxMessageBox(IDS_CHOP_COMPLETED);
}
