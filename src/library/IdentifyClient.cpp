/*
 * Makes a search text from a file's tags, posts it to the identification service and picks four
 * fields out of the JSON reply. FindTrack drives the steps: one HttpClient carries the POST and,
 * when the reply gives a title and an id and a search address is set, a GET for recordings. A
 * failed request is reported in the outcome's result text, so the caller has one object to show in
 * either case.
 */
#include "library/IdentifyClient.h"

#include <nlohmann/json.hpp>

#include "library/HttpClient.h"
#include "library/TuneTags.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"

namespace library {
namespace {

// Walks the whole document in order without building it, so a deep or long reply costs no more
// than its size. Only values directly under one of the four keys count.
class ReplyWalker : public nlohmann::json_sax<nlohmann::json> {
 public:
  IdentifyReplyFields fields;

  bool null() override { return Consumed(); }
  bool boolean(bool) override { return Consumed(); }
  bool number_integer(number_integer_t v) override { return Number(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Number(std::to_string(v)); }
  bool number_float(number_float_t, const string_t&) override { return Consumed(); }
  bool string(string_t& v) override {
    if (auto* slot = Slot()) *slot = v;
    return Consumed();
  }
  bool binary(binary_t&) override { return Consumed(); }
  bool start_object(std::size_t) override { return Consumed(); }
  bool key(string_t& k) override {
    // Kept until the next value arrives, which looks up its slot by this name and then clears it.
    m_key = k;
    return true;
  }
  bool end_object() override { return true; }
  // Clearing the key here keeps list elements out: in "title": ["a"] the "a" meets an empty key
  // and finds no slot.
  bool start_array(std::size_t) override { return Consumed(); }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  std::optional<std::string>* Slot() {
    if (platform::EqualsNoCase(m_key, "title")) return &fields.Title;
    if (platform::EqualsNoCase(m_key, "artist_name")) return &fields.Artist;
    if (platform::EqualsNoCase(m_key, "id")) return &fields.Id;
    if (platform::EqualsNoCase(m_key, "artist_id")) return &fields.ArtistId;
    return nullptr;
  }
  // Only the two ids accept numbers, so "id": 42 is stored as "42" while a numeric title is
  // ignored. Fractions go to number_float and are dropped.
  bool Number(const std::string& text) {
    if (platform::EqualsNoCase(m_key, "id")) fields.Id = text;
    if (platform::EqualsNoCase(m_key, "artist_id")) fields.ArtistId = text;
    return Consumed();
  }
  // A value ends the key it belongs to; values inside arrays have none.
  bool Consumed() {
    m_key.clear();
    return true;
  }
  std::string m_key;
};

std::string FailureText(const std::string& previousReply) {
  return platform::LoadString(IDS_IDENTIFY_NO_SERVER) + "\r\n" + previousReply;
}

}  // namespace

std::optional<IdentifyReplyFields> ParseIdentifyReply(std::string_view json) {
  ReplyWalker walker;
  try {
    // For malformed text parse_error returns false, which makes sax_parse fail; fields gathered
    // before the error are discarded with the walker.
    if (!nlohmann::json::sax_parse(json.begin(), json.end(), &walker)) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return walker.fields;
}

std::string BuildIdentifyQuery(std::string_view artist, std::string_view title, std::string_view filePath) {
  std::string a = platform::Trim(artist), t = platform::Trim(title);
  if (!a.empty() && !t.empty()) return a + " - " + t;
  // Exactly one of the two has text here, so joining them yields that one.
  if (!a.empty() || !t.empty()) return a + t;
  std::string name(filePath);
  if (size_t slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  // Only the last extension goes, "a.b.mp3" becoming "a.b"; the test for dot > 0 keeps a name like
  // ".mp3" from turning empty.
  if (size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::string IdentifyQueryForFile(const std::string& path) {
  TuneRecord record;
  const size_t slash = path.find_last_of('/');
  record.Path = slash == std::string::npos ? std::string() : path.substr(0, slash);
  record.FileName = slash == std::string::npos ? path : path.substr(slash + 1);
  ReadTags(record, TagSettingsFromGlobals());
  return BuildIdentifyQuery(record.Artist, record.Title, path);
}

std::string BuildRecordingSearchUrl(std::string_view base, std::string_view title, std::string_view artist) {
  std::string url(base);
  while (!url.empty() && url.back() == '/') url.pop_back();
  const std::string query = " \"" + std::string(title) + "\" AND artist:\"" + std::string(artist) + "\"";
  return url + kRecordingSearchPath + "?query=" + HttpClient::Escape(query);
}

IdentifyOutcome IdentifyClient::FindTrack(const std::string& query) const {
  IdentifyOutcome out;
  if (!m_settings.IdentifyConfigured()) {
    out.ResultText = platform::LoadString(IDS_IDENTIFY_NOT_CONFIGURED);
    return out;
  }
  HttpClient http(m_settings.MakeHttpOptions());
  http.ClearArguments();
  http.AddArgument("api_key", m_settings.IdentifyKey);
  http.AddArgument("query", query);
  std::string current, failure;
  if (http.SendRequest(m_settings.IdentifyUrl, HttpMethod::Post))
    current = http.GetReplyText();
  else
    failure = FailureText({});

  // After a failed POST current is empty, which is not valid JSON, so no field is set and both
  // names become "Not Found".
  auto fields = ParseIdentifyReply(current).value_or(IdentifyReplyFields{});
  if (fields.Title) {
    out.TrackTitle = *fields.Title;
    out.ArtistName = fields.Artist.value_or(std::string());
    if (fields.Id && !m_settings.RecordingSearchUrl.empty()) {
      // Arguments stay until cleared and a GET appends them to its URL: without this the service
      // key would go to the search server.
      http.ClearArguments();
      out.RecordingSearchSent = true;
      // If the search fails, its failure text shows this first reply below the message; the title
      // and artist already found stay in the outcome.
      const std::string identifyReply = current;
      if (http.SendRequest(BuildRecordingSearchUrl(m_settings.RecordingSearchUrl, out.TrackTitle, out.ArtistName),
                           HttpMethod::Get))
        current = http.GetReplyText();
      else
        failure = FailureText(identifyReply);
    }
  } else {
    out.TrackTitle = kNotFoundText;
    out.ArtistName = kNotFoundText;
  }
  // After a successful search this is the recordings reply, which has replaced the identification
  // reply in current.
  out.ResultText = failure.empty() ? current : failure;
  return out;
}

}  // namespace library
