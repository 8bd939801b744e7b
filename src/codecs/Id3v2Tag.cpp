#include "codecs/Id3v2Tag.h"

#include <algorithm>
#include <fstream>

#include "platform/Archive.h"
#include "platform/Text.h"

namespace {

constexpr size_t kHeaderBytes = 10;
constexpr uint8_t kTagUnsynchronised = 0x80;
constexpr uint8_t kTagExtendedHeader = 0x40;
constexpr uint8_t kTagV22Compressed = 0x40;
constexpr uint8_t kTagFooter = 0x10;

// Frame format flags.
constexpr uint16_t kV23Compressed = 0x0080, kV23Encrypted = 0x0040, kV23Grouped = 0x0020;
constexpr uint16_t kV24Grouped = 0x0040, kV24Compressed = 0x0008, kV24Encrypted = 0x0004, kV24Unsynchronised = 0x0002,
                   kV24LengthIndicator = 0x0001;

enum : uint8_t { kLatin1 = 0, kUtf16Bom = 1, kUtf16Be = 2, kUtf8 = 3 };

uint32_t BigEndian(std::string_view s, size_t at, size_t bytes) {
  uint32_t v = 0;
  for (size_t i = 0; i < bytes; ++i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// Seven bits per byte; nothing when a byte has its top bit set.
std::optional<uint32_t> SyncSafe(std::string_view s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) {
    const auto b = static_cast<uint8_t>(s[at + i]);
    if (b & 0x80) return std::nullopt;
    v = (v << 7) | b;
  }
  return v;
}

void PutBigEndian(std::string& out, uint32_t v, size_t bytes) {
  for (size_t i = bytes; i-- > 0;) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutSyncSafe(std::string& out, uint32_t v) {
  for (int shift = 21; shift >= 0; shift -= 7) out += static_cast<char>((v >> shift) & 0x7F);
}

// Unsynchronisation put a zero after every 0xFF; this takes them out again.
std::string Resynchronise(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (static_cast<uint8_t>(s[i]) == 0xFF && i + 1 < s.size() && s[i + 1] == '\0') ++i;
  }
  return out;
}

size_t IdBytes(int version) { return version == 2 ? 3 : 4; }
size_t FrameHeaderBytes(int version) { return version == 2 ? 6 : 10; }

bool ValidId(std::string_view id) {
  return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Where a frame may end: the end of the frames, padding, or the next frame's identifier.
bool FrameBoundary(std::string_view data, size_t at, int version) {
  if (at == data.size() || (at < data.size() && data[at] == '\0')) return true;
  return at + FrameHeaderBytes(version) <= data.size() && ValidId(data.substr(at, IdBytes(version)));
}

// The frame identifiers of a field in a version, the one written first.
std::vector<std::string_view> FieldIds(Id3Field field, int version) {
  const bool v22 = version == 2;
  switch (field) {
    case Id3Field::Title: return {v22 ? "TT2" : "TIT2"};
    case Id3Field::Album: return {v22 ? "TAL" : "TALB"};
    case Id3Field::Artist: return {v22 ? "TP1" : "TPE1"};
    case Id3Field::Genre: return {v22 ? "TCO" : "TCON"};
    // Version 2.4 replaced the year with the recording time; taggers write either in both.
    case Id3Field::Year:
      if (v22) return {"TYE"};
      return version == 4 ? std::vector<std::string_view>{"TDRC", "TYER"} : std::vector<std::string_view>{"TYER", "TDRC"};
    case Id3Field::Track: return {v22 ? "TRK" : "TRCK"};
    case Id3Field::Comment: return {v22 ? "COM" : "COMM"};
    case Id3Field::Band: return {v22 ? "TP2" : "TPE2"};
    case Id3Field::Copyright: return {v22 ? "TCR" : "TCOP"};
  }
  return {};
}

// The frame's content with the grouping and length bytes skipped and unsynchronisation undone;
// nothing for a compressed or encrypted frame.
std::optional<std::string> Payload(const Id3v2Tag::Frame& frame, int version) {
  std::string_view body = frame.body;
  if (version == 3) {
    if (frame.flags & (kV23Compressed | kV23Encrypted)) return std::nullopt;
    if (frame.flags & kV23Grouped) body.remove_prefix(std::min<size_t>(1, body.size()));
  } else if (version == 4) {
    if (frame.flags & (kV24Compressed | kV24Encrypted)) return std::nullopt;
    if (frame.flags & kV24Grouped) body.remove_prefix(std::min<size_t>(1, body.size()));
    if (frame.flags & kV24LengthIndicator) body.remove_prefix(std::min<size_t>(4, body.size()));
    if (frame.flags & kV24Unsynchronised) return Resynchronise(body);
  }
  return std::string(body);
}

bool IsUtf16(uint8_t encoding) { return encoding == kUtf16Bom || encoding == kUtf16Be; }

// One string in `encoding` from the start of `data`, as UTF-8; `rest` gets what follows its
// terminator. UTF-16 without a byte-order mark is big-endian for encoding 2 and taken as
// little-endian (what writers that omit it use) for encoding 1.
std::string DecodeString(uint8_t encoding, std::string_view data, std::string_view* rest = nullptr) {
  size_t end = data.size(), next = data.size();
  if (IsUtf16(encoding)) {
    for (size_t i = 0; i + 1 < data.size(); i += 2)
      if (data[i] == '\0' && data[i + 1] == '\0') {
        end = i;
        next = i + 2;
        break;
      }
  } else if (size_t zero = data.find('\0'); zero != std::string_view::npos) {
    end = zero;
    next = zero + 1;
  }
  if (rest) *rest = data.substr(next);
  std::string_view text = data.substr(0, end);
  if (!IsUtf16(encoding)) return platform::ToUtf8FromLegacy(text);
  bool bigEndian = encoding == kUtf16Be;
  if (text.size() >= 2) {
    const auto a = static_cast<uint8_t>(text[0]), b = static_cast<uint8_t>(text[1]);
    if ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF)) {
      bigEndian = a == 0xFE;
      text.remove_prefix(2);
    }
  }
  std::string units(text.substr(0, text.size() & ~size_t{1}));
  if (bigEndian)
    for (size_t i = 0; i + 1 < units.size(); i += 2) std::swap(units[i], units[i + 1]);
  return platform::Utf16ToUtf8(units);
}

struct CommentParts {
  uint8_t encoding = 0;
  std::string language, description, text;
};

std::optional<CommentParts> ParseComment(const Id3v2Tag::Frame& frame, int version) {
  const auto payload = Payload(frame, version);
  if (!payload || payload->size() < 4 || static_cast<uint8_t>((*payload)[0]) > kUtf8) return std::nullopt;
  CommentParts c;
  c.encoding = static_cast<uint8_t>((*payload)[0]);
  c.language = payload->substr(1, 3);
  std::string_view rest;
  c.description = DecodeString(c.encoding, std::string_view(*payload).substr(4), &rest);
  c.text = DecodeString(c.encoding, rest);
  return c;
}

// A comment with a description of its own (not id3lib's copy of the version 1 comment) belongs to
// another program.
bool IsOwnComment(const CommentParts& c) { return c.description.empty() || c.description == "ID3v1 Comment"; }

// ffmpeg writes the comment as a user text frame described "comment"; nothing else is read from
// user text frames.
std::optional<std::string> FfmpegComment(const Id3v2Tag::Frame& frame, int version) {
  if (frame.id != (version == 2 ? "TXX" : "TXXX")) return std::nullopt;
  const auto payload = Payload(frame, version);
  if (!payload || payload->empty() || static_cast<uint8_t>((*payload)[0]) > kUtf8) return std::nullopt;
  const auto encoding = static_cast<uint8_t>((*payload)[0]);
  std::string_view rest;
  if (!platform::EqualsNoCase(DecodeString(encoding, std::string_view(*payload).substr(1), &rest), "comment"))
    return std::nullopt;
  return DecodeString(encoding, rest);
}

std::optional<std::string> TextOfFrame(const Id3v2Tag::Frame& frame, int version) {
  const auto payload = Payload(frame, version);
  if (!payload || payload->empty() || static_cast<uint8_t>((*payload)[0]) > kUtf8) return std::nullopt;
  // A version 2.4 frame may hold several values apart by terminators; the first is the field's.
  return DecodeString(static_cast<uint8_t>((*payload)[0]), std::string_view(*payload).substr(1));
}

void AppendUtf16Le(std::string& out, uint32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

// UTF-8 text (valid: the library's records are) as UTF-16 little-endian code units.
std::string Utf16LeOf(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<uint8_t>(utf8[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      AppendUtf16Le(out, 0xD800 | (cp >> 10));
      AppendUtf16Le(out, 0xDC00 | (cp & 0x3FF));
    } else {
      AppendUtf16Le(out, cp);
    }
  }
  return out;
}

// ASCII as ISO-8859-1 for every reader; otherwise UTF-8 where the version has it (2.4), else UTF-16
// with a byte-order mark, as ffmpeg and most taggers write.
uint8_t EncodingFor(std::string_view utf8, int version) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; })) return kLatin1;
  return version == 4 ? kUtf8 : kUtf16Bom;
}

std::string Encoded(std::string_view utf8, uint8_t encoding, bool terminate) {
  std::string out;
  if (encoding == kUtf16Bom) {
    out = "\xFF\xFE" + Utf16LeOf(utf8);
    if (terminate) out.append(2, '\0');
  } else {
    out = std::string(utf8);
    if (terminate) out += '\0';
  }
  return out;
}

}  // namespace

Id3v2Tag::ReadStatus Id3v2Tag::Parse(std::string_view bytes, Id3v2Tag& tag) {
  tag = Id3v2Tag();
  if (bytes.size() < kHeaderBytes || bytes.substr(0, 3) != "ID3") return ReadStatus::None;
  const int version = static_cast<uint8_t>(bytes[3]);
  const auto tagFlags = static_cast<uint8_t>(bytes[5]);
  const auto size = SyncSafe(bytes, 6);
  if (version < 2 || version > 4 || !size) return ReadStatus::Unusable;
  const size_t total = kHeaderBytes + *size + (version == 4 && (tagFlags & kTagFooter) ? kHeaderBytes : 0);
  if (total > kMaxTagBytes || (version == 2 && (tagFlags & kTagV22Compressed))) return ReadStatus::Unusable;
  std::string_view stored = bytes.substr(kHeaderBytes, std::min<size_t>(*size, bytes.size() - kHeaderBytes));
  // Before version 2.4 unsynchronisation covers the whole tag; in 2.4 each frame says so itself.
  const bool wholeTagUnsynchronised = (tagFlags & kTagUnsynchronised) != 0;
  const std::string data = version < 4 && wholeTagUnsynchronised ? Resynchronise(stored) : std::string(stored);
  std::string_view d = data;

  size_t pos = 0;
  if (version == 3 && (tagFlags & kTagExtendedHeader)) {
    if (d.size() < 4) return ReadStatus::Unusable;
    pos = 4 + static_cast<size_t>(BigEndian(d, 0, 4));
  } else if (version == 4 && (tagFlags & kTagExtendedHeader)) {
    const auto ext = d.size() >= 4 ? SyncSafe(d, 0) : std::nullopt;
    if (!ext || *ext < 6) return ReadStatus::Unusable;
    pos = *ext;
  }
  if (pos > d.size()) return ReadStatus::Unusable;

  const size_t headerBytes = FrameHeaderBytes(version);
  while (pos + headerBytes <= d.size()) {
    const std::string_view id = d.substr(pos, IdBytes(version));
    if (id[0] == '\0' || !ValidId(id)) break;  // padding, or bytes that are no frame
    Frame frame;
    frame.id = std::string(id);
    size_t frameSize = 0;
    if (version == 2) {
      frameSize = BigEndian(d, pos + 3, 3);
    } else if (version == 3) {
      frameSize = BigEndian(d, pos + 4, 4);
    } else {
      // Some writers put plain sizes in version 2.4 frames: the plain reading is taken when only it
      // ends the frame where another one (or the padding) begins.
      const auto safe = SyncSafe(d, pos + 4);
      const size_t plain = BigEndian(d, pos + 4, 4);
      frameSize = safe ? *safe : plain;
      if (safe && *safe != plain && !FrameBoundary(d, pos + headerBytes + *safe, version) &&
          FrameBoundary(d, pos + headerBytes + plain, version))
        frameSize = plain;
    }
    if (version > 2) frame.flags = static_cast<uint16_t>(BigEndian(d, pos + 8, 2));
    if (frameSize > d.size() - pos - headerBytes) break;  // cut short: the whole frames are kept
    // A version 2.4 tag flagged as unsynchronised has every frame so, whatever its own flags say.
    if (version == 4 && wholeTagUnsynchronised) frame.flags |= kV24Unsynchronised;
    frame.body = std::string(d.substr(pos + headerBytes, frameSize));
    tag.m_frames.push_back(std::move(frame));
    pos += headerBytes + frameSize;
  }
  tag.m_version = version;
  tag.m_storedSize = total;
  return ReadStatus::Ok;
}

Id3v2Tag::ReadStatus Id3v2Tag::Read(const std::string& path, Id3v2Tag& tag) {
  tag = Id3v2Tag();
  std::ifstream in(path, std::ios::binary);
  if (!in) return ReadStatus::Unusable;
  std::string header(kHeaderBytes, '\0');
  in.read(header.data(), static_cast<std::streamsize>(header.size()));
  header.resize(static_cast<size_t>(in.gcount()));
  if (header.size() < kHeaderBytes || header.compare(0, 3, "ID3") != 0) return in.bad() ? ReadStatus::Unusable : ReadStatus::None;
  const auto size = SyncSafe(header, 6);
  if (!size || *size + 2 * kHeaderBytes > kMaxTagBytes) return ReadStatus::Unusable;
  std::string bytes = header;
  bytes.resize(kHeaderBytes + *size);
  in.read(bytes.data() + kHeaderBytes, static_cast<std::streamsize>(*size));
  if (in.bad()) return ReadStatus::Unusable;
  bytes.resize(kHeaderBytes + static_cast<size_t>(in.gcount()));
  return Parse(bytes, tag);
}

std::optional<std::string> Id3v2Tag::Text(Id3Field field) const {
  for (std::string_view id : FieldIds(field, m_version)) {
    std::optional<std::string> anyComment;
    for (const Frame& f : m_frames) {
      if (f.id != id) continue;
      if (field != Id3Field::Comment) {
        if (auto text = TextOfFrame(f, m_version)) return text;
        continue;
      }
      const auto c = ParseComment(f, m_version);
      if (!c) continue;
      if (IsOwnComment(*c)) return c->text;
      if (!anyComment) anyComment = c->text;
    }
    if (anyComment) return anyComment;
  }
  if (field == Id3Field::Comment)
    for (const Frame& f : m_frames)
      if (auto text = FfmpegComment(f, m_version)) return text;
  return std::nullopt;
}

void Id3v2Tag::SetText(Id3Field field, const std::string& text) {
  const auto ids = FieldIds(field, m_version);
  std::string language = "XXX";  // unknown, as the format writes it
  size_t place = m_frames.size();
  std::vector<Frame> kept;
  for (const Frame& f : m_frames) {
    bool replaced = std::find(ids.begin(), ids.end(), f.id) != ids.end();
    if (field == Id3Field::Comment && FfmpegComment(f, m_version)) {
      replaced = true;
    } else if (replaced && field == Id3Field::Comment) {
      const auto c = ParseComment(f, m_version);
      replaced = c && IsOwnComment(*c);
      if (replaced && place == m_frames.size() && c->language.size() == 3 && ValidId(platform::ToUpperAscii(c->language)))
        language = c->language;
    }
    if (!replaced) {
      kept.push_back(f);
    } else if (place == m_frames.size()) {
      place = kept.size();
    }
  }
  if (place > kept.size()) place = kept.size();
  m_frames = std::move(kept);
  if (text.empty()) return;
  const std::string utf8 = platform::ToUtf8FromLegacy(text);
  const uint8_t encoding = EncodingFor(utf8, m_version);
  Frame frame;
  frame.id = std::string(ids.front());
  frame.body = std::string(1, static_cast<char>(encoding));
  if (field == Id3Field::Comment) frame.body += language + Encoded({}, encoding, true);
  frame.body += Encoded(utf8, encoding, false);
  m_frames.insert(m_frames.begin() + static_cast<std::ptrdiff_t>(place), std::move(frame));
}

std::optional<std::string> Id3v2Tag::Render(size_t minimumSize) const {
  std::string out = "ID3";
  out += static_cast<char>(m_version);
  out += '\0';  // revision
  out += '\0';  // flags: no unsynchronisation, extended header or footer in what we write
  out.append(4, '\0');  // size, filled below
  for (const Frame& f : m_frames) {
    const size_t limit = m_version == 2 ? 0xFFFFFFu : 0x0FFFFFFFu;
    if (f.body.size() > limit) return std::nullopt;
    out += f.id;
    const auto size = static_cast<uint32_t>(f.body.size());
    if (m_version == 2) {
      PutBigEndian(out, size, 3);
    } else {
      if (m_version == 3)
        PutBigEndian(out, size, 4);
      else
        PutSyncSafe(out, size);
      PutBigEndian(out, f.flags, 2);
    }
    out += f.body;
  }
  if (out.size() < minimumSize) out.resize(minimumSize, '\0');
  if (out.size() - kHeaderBytes > 0x0FFFFFFFu || out.size() > kMaxTagBytes) return std::nullopt;
  std::string size;
  PutSyncSafe(size, static_cast<uint32_t>(out.size() - kHeaderBytes));
  out.replace(6, 4, size);
  return out;
}

