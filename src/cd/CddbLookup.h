#pragma once
// The CDDB lookups, headless: the ripper's (reports failures in message boxes) and the library
// reader's (silent), over a CddbClient configured from the "CDDB" settings; the key lookup in an
// entry and the split of a disc title; the server list of the preferences page.
//
// Each lookup runs where its caller runs, under the wait cursor, and waits at most the client's
// timeout for each answer of the server.
//
// CDDB texts come from a server and become file names: every name is stripped of control
// characters, passed through SanitizeFileName and refused when nothing is left.
#include <string>
#include <string_view>
#include <vector>

#include "cd/CddbClient.h"
#include "cd/CddbSettings.h"
#include "codecs/TuneRecord.h"

namespace cd {

inline constexpr const char* kCdTrackFolder = "Audio CD";
// Room for a track number and an extension within a file name's 255 bytes.
inline constexpr size_t kMaxCddbNameBytes = 200;

// The value of `key` in a CDDB entry ("KEY=value" lines). A key counts only at the start of a line,
// blanks may stand before its '='; CDDB splits long values over repeated lines of one key, so every
// such line's value is joined in order. The joined value is trimmed of blanks at both ends. False
// when no line has the key.
bool FindCddbKey(std::string_view entry, std::string_view key, std::string& value);

// The disc title in a match's title text "artist / title": SplitCddbDiscTitle's title, so that the
// artist and the title come from one split.
std::string CddbDiscTitle(std::string_view titleText);

// A CDDB text made fit for a file name: control characters removed, SanitizeFileName's
// replacements, blanks trimmed, at most kMaxCddbNameBytes (whole characters). "" when nothing is
// left.
std::string CleanCddbName(std::string_view text);

// What the ripper keeps of a lookup.
struct CddbDiscInfo {
  std::string DiscTitle, Artist, Genre;
  std::vector<std::string> CddbNames;  // the found track names in row order
  bool NamesValid = false;
};

// The ripper's lookup over the disc `toc`: each row of `rowNames` whose "TTITLEi" is found becomes
// FillTrackNameTemplate(nameTemplate, i + 1, name, artist, disc title); rows without a key keep
// their names. A server that could not be asked shows the client's error text; a disc it does not
// know, or whose entry names no tracks, message 1483. True when a match and its entry were found.
bool RipperLookUpCddb(CddbClient& client, const CddbSettings& settings, const CddbDiscToc& toc,
                      const std::string& nameTemplate, std::vector<std::string>& rowNames, CddbDiscInfo& info);
// The same with the ripper's settings from the profile and a client of its own.
bool RipperLookUpCddb(const CddbDiscToc& toc, const std::string& nameTemplate, std::vector<std::string>& rowNames,
                      CddbDiscInfo& info);

// What the library's CD reader keeps of a lookup.
struct CddbReaderState {
  std::string DiscTitle, Artist, Category;
  bool CddbDone = false;  // a lookup named at least one track; no further lookup runs while set
};

// The library reader's lookup: silent; does nothing while state.CddbDone is set, and changes nothing
// unless the server has an entry naming the disc's tracks. Each track record
// i whose "TTITLEi" is found gets Title, Artist, Album, FileName (the template filled), the folder
// "Audio CD" and the audio-CD flag.
void ReaderLookUpCddb(CddbClient& client, const CddbSettings& settings, const CddbDiscToc& toc,
                      const std::string& nameTemplate, std::vector<TuneRecord>& tracks, CddbReaderState& state);
void ReaderLookUpCddb(const CddbDiscToc& toc, const std::string& nameTemplate, std::vector<TuneRecord>& tracks,
                      CddbReaderState& state);

// The server list dialog's opening: asks the page's server for its list. False after message 914
// when it cannot; otherwise the entries and their rows "%s:  Port:%d   CGI:%s".
bool LoadCddbServerList(CddbClient& client, const CddbSettings& pageSettings, std::vector<CddbServerEntry>& entries,
                        std::vector<std::string>& rows);

}  // namespace cd
