#pragma once
// Track identification, headless: the "Find Track" step of the "Identify This Track" dialog. It
// sends the identification POST with the service key and a query made from the file's tags, reads
// the JSON reply, and when the reply names a song searches the music-metadata service for its
// recordings. The dialog runs FindTrack on a worker thread and shows the outcome.
#include <optional>
#include <string>
#include <string_view>

#include "library/ServiceSettings.h"

namespace library {

inline constexpr const char* kNotFoundText = "Not Found";
inline constexpr const char* kRecordingSearchPath = "/ws/2/recording/";

// The fields of an identification reply the dialog uses. Keys are compared without regard to case
// anywhere in the document (nested objects and arrays included); a later occurrence overwrites an
// earlier one. A string value counts, and a whole number for the two ids.
struct IdentifyReplyFields {
  std::optional<std::string> Title, Artist, Id, ArtistId;
};
// nullopt when the text is not valid JSON (nothing of it is then used).
std::optional<IdentifyReplyFields> ParseIdentifyReply(std::string_view json);

// The "query" sent: "<artist> - <title>" from the file's tags, either alone when the other is
// empty, or the file's title (name without extension) when both are.
std::string BuildIdentifyQuery(std::string_view artist, std::string_view title, std::string_view filePath);

// The query for an audio file: the artist and title its tags give as the library reads them
// (ReadTags with the user's tag settings), else its file title.
std::string IdentifyQueryForFile(const std::string& path);

// <base>/ws/2/recording/?query= "<title>" AND artist:"<artist>", the query percent-encoded.
std::string BuildRecordingSearchUrl(std::string_view base, std::string_view title, std::string_view artist);

// What the dialog shows after Find Track.
struct IdentifyOutcome {
  std::string ResultText;  // the raw reply, or the failure text (result box 3927)
  std::string TrackTitle;  // edit 3712
  std::string ArtistName;  // edit 3634
  bool RecordingSearchSent = false;
};

class IdentifyClient {
 public:
  explicit IdentifyClient(ServiceSettings settings) : m_settings(std::move(settings)) {}
  // Blocks for the requests (each bounded by the settings' timeouts). Without a configured service
  // the result text says so and nothing is sent.
  IdentifyOutcome FindTrack(const std::string& query) const;

 private:
  ServiceSettings m_settings;
};

}  // namespace library
