#pragma once
// What the track-properties dialog computes, apart from its window: the merge of several selected
// tracks into one set of shown values, the info texts, the genre list, the check of a track's
// file, and the edits applied back to each track (only the fields the user changed).
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/TuneRecord.h"

namespace library {

// The built-in genre list, used while the stored one is empty.
inline constexpr const char* kDefaultGenreList =
    "Alternative;Blues;Bluegrass;Case Files;Classical;Country;Electronic;Folk;Forensic;Heavy Metal;Hip Hop;Pop;"
    "Industrial;Jazz;Latin;Motown;Old Time;Opera;Punk;Reggae;Rock;Sound Effects;Sound Track;Surveillance;";

// The entries of a stored genre list: each ends at a ";" (a text after the last ";" is not one).
std::vector<std::string> SplitGenreList(const std::string& stored);
// The stored form: each entry followed by ";", an entry skipped when it equals (without regard to
// case) one already joined.
std::string JoinGenreList(const std::vector<std::string>& entries);

// Whether a track's file exists and whether it may be written, told apart.
struct TrackFileAccess {
  bool Exists = false;
  bool Writable = false;
};
TrackFileAccess CheckTrackFile(const std::string& path);

// The merged values of the selected tracks (the dialog's fields).
class TrackPropertiesModel {
 public:
  // The text shown for Path and FileName when several tracks are selected.
  static constexpr const char* kMultipleValues = "Multiple Values";

  void AddTrack(const TuneRecord& record);
  int TrackCount() const { return m_count; }

  // The shown values; the dialog edits them.
  TuneRecord Shown;
  std::string InfoText;
  std::string DateAdded;

  // Applies to `target` the fields whose shown value the user changed from the merged value; a
  // field that showed "multiple values" (empty) and is still empty is left alone. With one track
  // Path and FileName too. True when anything changed.
  bool ApplyEdits(TuneRecord& target) const;

 private:
  int m_count = 0;
  TuneRecord m_merged;  // the values as first shown
};

// "Length = m:ss\nFile Type:..." of one track.
std::string TrackInfoText(const TuneRecord& record);

}  // namespace library
