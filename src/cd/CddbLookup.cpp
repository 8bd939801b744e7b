/*
 * Turns CDDB answers into names for the ripper's rows and the library's CD tracks. Both lookups go
 * through QueryFirstMatch, which configures the client, sends the query and reads the entry of the
 * first match. Track names are then looked up by key, cleaned and put through the name template.
 * The ripper's lookup reports failure in a message box, while the library's stays silent and does
 * nothing once its state is marked done. The server list uses the same client setup.
 */
#include "cd/CddbLookup.h"

#include <algorithm>

#include "platform/MessageBox.h"
#include "platform/Status.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "wave/GlobalHelpers.h"

namespace cd {
namespace {

constexpr std::string_view kBlanks = " \t";

// The wait cursor while the server is asked, ended on every way out.
struct WaitCursorScope {
  WaitCursorScope() { platform::BeginWaitCursor(); }
  ~WaitCursorScope() { platform::EndWaitCursor(); }
};

struct FoundDisc {
  CddbMatch match;
  std::string entry;
};

// The three names a match gives, cleaned.
void TakeMatchNames(const CddbMatch& match, std::string& discTitle, std::string& artist, std::string& genre) {
  discTitle = CleanCddbName(CddbDiscTitle(match.Title));
  artist = CleanCddbName(match.Artist);
  // The genre is the server's category, not the entry's DGENRE value. It needs no cleaning, since
  // CDDBGetDiskInfo refuses a category with anything but lower-case letters.
  genre = match.Category;
}

}  // namespace

// Joins the values of all lines with this key, as a long value may be split over several. A key
// with an empty value counts as found; when the key is missing, `value` is left as it was.
bool FindCddbKey(std::string_view entry, std::string_view key, std::string& value) {
  if (key.empty()) return false;
  bool found = false;
  std::string joined;
  for (size_t start = 0; start <= entry.size();) {
    size_t end = entry.find('\n', start);
    std::string_view line = entry.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.substr(0, key.size()) == key) {
      std::string_view rest = line.substr(key.size());
      rest.remove_prefix(std::min(rest.find_first_not_of(kBlanks), rest.size()));
      // The '=' must come next, apart from blanks, or a longer key would match too: "TTITLE1" is
      // also the beginning of "TTITLE10=".
      if (!rest.empty() && rest.front() == '=') {
        rest.remove_prefix(1);
        if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
        joined += rest;
        found = true;
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Trimmed only after joining, so a blank at the point of a split survives: "Long " and "name"
  // give "Long name".
  if (found) value = std::string(platform::TrimView(joined, kBlanks));
  return found;
}

std::string CddbDiscTitle(std::string_view titleText) { return SplitCddbDiscTitle(titleText).second; }

std::string CleanCddbName(std::string_view text) {
  std::string name;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) name += c;
  // Works before the length check, so the limit applies to the text as it will be used.
  SanitizeFileName(name);
  name = platform::Trim(name);
  if (name.size() > kMaxCddbNameBytes) {
    size_t cut = kMaxCddbNameBytes;
    // Never end inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    // Trimmed again because the cut may leave a blank at the end.
    name = platform::Trim(std::string_view(name).substr(0, cut));
  }
  return name;
}

namespace {

enum class LookupEnd { Failed, NotFound, Found };

// Configures, queries and reads the first match: Found with found.match and its entry; NotFound
// when the server knows no such disc or has no usable entry for it; Failed when it could not be
// asked (the client's error text says why).
LookupEnd QueryFirstMatch(CddbClient& client, const CddbSettings& settings, const CddbDiscToc& toc,
                          FoundDisc& found) {
  // Ends with this function, so the wait cursor is gone before a caller shows a message box.
  WaitCursorScope wait;
  ConfigureCddbClient(client, settings);
  CddbQueryResult query;
  query.Capacity = kCddbMaxMatches;
  if (client.CDDBQuery(toc, query) == kCddbFailed) return LookupEnd::Failed;
  if (query.Count < 1) return LookupEnd::NotFound;
  // The server's first match is taken without asking the user, even when there are several.
  found.match = query.Matches.front();
  const int read = client.CDDBGetDiskInfo(found.match, found.entry);
  if (read == kCddbFailed) return LookupEnd::Failed;
  return read == kCddbOk ? LookupEnd::Found : LookupEnd::NotFound;
}

// The cleaned name of track `index` of the entry; "" when its key is missing or nothing is left.
std::string TrackName(const std::string& entry, size_t index) {
  // Keys count from 0 while the template's track numbers count from 1, so "TTITLE0" names track 1.
  std::string value;
  if (!FindCddbKey(entry, "TTITLE" + std::to_string(index), value)) return {};
  return CleanCddbName(value);
}

}  // namespace

bool RipperLookUpCddb(CddbClient& client, const CddbSettings& settings, const CddbDiscToc& toc,
                      const std::string& nameTemplate, std::vector<std::string>& rowNames, CddbDiscInfo& info) {
  FoundDisc found;
  const LookupEnd end = QueryFirstMatch(client, settings, toc, found);
  if (end == LookupEnd::Failed) {
    platform::MessageBox(client.GetErrorText());
    return false;
  }
  if (end == LookupEnd::NotFound) {
    platform::AfxMessageBox(IDS_CDDB_LOOKUP_FAILED);
    return false;
  }
  // Reached only with a usable entry, so a failed lookup leaves `info` and the rows untouched.
  TakeMatchNames(found.match, info.DiscTitle, info.Artist, info.Genre);
  info.CddbNames.clear();
  info.NamesValid = false;
  for (size_t i = 0; i < rowNames.size(); ++i) {
    std::string name = TrackName(found.entry, i);
    // A track without a usable name keeps the row text it had and adds nothing to CddbNames.
    if (name.empty()) continue;
    info.CddbNames.push_back(name);
    rowNames[i] = FillTrackNameTemplate(nameTemplate, static_cast<int>(i) + 1, name, info.Artist, info.DiscTitle);
    // One named track is enough to make the names valid.
    info.NamesValid = true;
  }
  return true;
}

bool RipperLookUpCddb(const CddbDiscToc& toc, const std::string& nameTemplate, std::vector<std::string>& rowNames,
                      CddbDiscInfo& info) {
  CddbClient client;
  return RipperLookUpCddb(client, CddbSettings::Load(CddbDefaults::Ripper), toc, nameTemplate, rowNames, info);
}

void ReaderLookUpCddb(CddbClient& client, const CddbSettings& settings, const CddbDiscToc& toc,
                      const std::string& nameTemplate, std::vector<TuneRecord>& tracks, CddbReaderState& state) {
  if (state.CddbDone) return;
  FoundDisc found;
  if (QueryFirstMatch(client, settings, toc, found) != LookupEnd::Found) return;
  TakeMatchNames(found.match, state.DiscTitle, state.Artist, state.Category);
  state.CddbDone = false;
  for (size_t i = 0; i < tracks.size(); ++i) {
    std::string name = TrackName(found.entry, i);
    if (name.empty()) continue;
    TuneRecord& t = tracks[i];
    t.Title = name;
    t.Artist = state.Artist;
    t.Album = state.DiscTitle;
    t.FileName = FillTrackNameTemplate(nameTemplate, static_cast<int>(i) + 1, name, state.Artist, state.DiscTitle);
    t.Path = kCdTrackFolder;
    t.IsCdTrack = 1;
    // Set only once a track has been named, so a lookup that names none is tried again on the next
    // call.
    state.CddbDone = true;
  }
}

void ReaderLookUpCddb(const CddbDiscToc& toc, const std::string& nameTemplate, std::vector<TuneRecord>& tracks,
                      CddbReaderState& state) {
  // Checked here as well, so a finished lookup neither loads the settings nor makes a client.
  if (state.CddbDone) return;
  CddbClient client;
  ReaderLookUpCddb(client, CddbSettings::Load(CddbDefaults::Library), toc, nameTemplate, tracks, state);
}

bool LoadCddbServerList(CddbClient& client, const CddbSettings& pageSettings, std::vector<CddbServerEntry>& entries,
                        std::vector<std::string>& rows) {
  ConfigureCddbClient(client, pageSettings);
  rows.clear();
  int result;
  {
    // The inner block ends the wait cursor before the message box below can appear.
    WaitCursorScope wait;
    result = client.CDDBGetServerList(entries, kCddbMaxServers);
  }
  if (result == kCddbFailed) {
    platform::AfxMessageBox(IDS_CDDB_NO_SERVER_LIST);
    return false;
  }
  // Keeps the order of the entries, so row i describes entries[i].
  for (const auto& e : entries) rows.push_back(FormatCddbServerRow(e));
  return true;
}

}  // namespace cd
