/*
 * Merges the records of the selected tracks into one set of values for editing and writes the
 * user's changes back. AddTrack keeps two copies, m_merged as the baseline and Shown for the
 * edits, and ApplyEdits compares them to find the changed fields. Add all tracks before editing
 * starts, since each AddTrack overwrites Shown. The genre, file and info-text functions keep no
 * state.
 */
#include "library/TrackProperties.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "library/LibraryText.h"
#include "platform/Text.h"

namespace library {

std::vector<std::string> SplitGenreList(const std::string& stored) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t semi = stored.find(';'); semi != std::string::npos; semi = stored.find(';', start)) {
    // "Rock;;Jazz" gives "Rock" and an empty entry; "Jazz" has no closing ";" and is left out.
    out.push_back(stored.substr(start, semi - start));
    start = semi + 1;
  }
  return out;
}

std::string JoinGenreList(const std::vector<std::string>& entries) {
  std::string out;
  std::vector<std::string> joined;
  for (const std::string& e : entries) {
    bool seen = false;
    // The first spelling wins: "Rock", "rock", "Pop" become "Rock;Pop;".
    for (const std::string& j : joined) seen = seen || platform::EqualsNoCase(j, e);
    if (seen) continue;
    joined.push_back(e);
    out += e + ";";
  }
  return out;
}

TrackFileAccess CheckTrackFile(const std::string& path) {
  TrackFileAccess access;
  struct stat st {};
  // stat follows symbolic links, so a link whose target is gone counts as not existing.
  access.Exists = ::stat(path.c_str(), &st) == 0;
  // The permission bits count even for a user the system would let write anyway (root): a file
  // marked read-only is the owner's wish to keep it.
  access.Writable = access.Exists && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
                    ::access(path.c_str(), W_OK) == 0;
  return access;
}

std::string TrackInfoText(const TuneRecord& r) {
  char buf[256];
  const bool mp3 = platform::EqualsNoCase(r.Type, "mp3");
  // The format and the rate argument both depend on mp3 and must change together: 128000 shows as
  // "128kbps" for an mp3, 44100 as "44100Hz" otherwise. Minutes run on past an hour, so 3725
  // seconds show as 62:05.
  std::snprintf(buf, sizeof buf, mp3 ? "Length = %lld:%02lld\nFile Type:%s, %dkbps, %dbits"
                                     : "Length = %lld:%02lld\nFile Type:%s, %dHz, %dbits",
                static_cast<long long>(r.Length / 60), static_cast<long long>(r.Length % 60), r.Type.c_str(),
                mp3 ? r.SampleRate / 1000 : r.SampleRate, r.Bits);
  return buf;
}

void TrackPropertiesModel::AddTrack(const TuneRecord& r) {
  ++m_count;
  if (m_count == 1) {
    m_merged = r;
    InfoText = TrackInfoText(r);
    char date[64] = {};
    const std::time_t added = static_cast<std::time_t>(r.Added);
    std::tm local{};
    if (localtime_r(&added, &local)) std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y\n", &local);
    DateAdded = date;
  } else {
    // Fields on which the tracks differ show empty (numbers 0): "multiple values", left alone unless edited.
    for (std::string TuneRecord::*field :
         {&TuneRecord::Album, &TuneRecord::Artist, &TuneRecord::Genre, &TuneRecord::Band, &TuneRecord::Copyright,
          &TuneRecord::Comment, &TuneRecord::Preset}) {
      // Tracks that differ only in case keep the first one's spelling. A cleared field stays
      // empty, since no later track fills it.
      if (!platform::EqualsNoCase(m_merged.*field, r.*field)) (m_merged.*field).clear();
    }
    for (int32_t TuneRecord::*field : {&TuneRecord::TrackNum, &TuneRecord::AlbumNum, &TuneRecord::Year})
      if (m_merged.*field != r.*field) m_merged.*field = 0;
    m_merged.Path = kMultipleValues;
    m_merged.FileName = kMultipleValues;
    DateAdded.clear();
    InfoText = std::to_string(m_count) + " tracks selected, Multiple Values";
  }
  Shown = m_merged;
}

bool TrackPropertiesModel::ApplyEdits(TuneRecord& target) const {
  bool changed = false;
  auto text = [&](std::string TuneRecord::*field) {
    // Both tests are exact, so a change of case alone is applied. A target that already holds the
    // new value does not count as changed.
    if (Shown.*field != m_merged.*field && target.*field != Shown.*field) {
      target.*field = Shown.*field;
      changed = true;
    }
  };
  auto number = [&](int32_t TuneRecord::*field) {
    if (Shown.*field != m_merged.*field && target.*field != Shown.*field) {
      target.*field = Shown.*field;
      changed = true;
    }
  };
  for (auto field : {&TuneRecord::Album, &TuneRecord::Artist, &TuneRecord::Genre, &TuneRecord::Band,
                     &TuneRecord::Copyright, &TuneRecord::Comment, &TuneRecord::Preset})
    text(field);
  number(&TuneRecord::AlbumNum);
  number(&TuneRecord::Year);
  // These belong to a single file. With several tracks m_merged holds the first one's title and
  // the marker text as path, so an edited title or track number is not applied.
  if (m_count == 1) {
    text(&TuneRecord::Title);
    text(&TuneRecord::Path);
    text(&TuneRecord::FileName);
    number(&TuneRecord::TrackNum);
  }
  return changed;
}

}  // namespace library
