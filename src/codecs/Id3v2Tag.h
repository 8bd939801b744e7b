#pragma once
// The ID3 version 2 tag at the start of an MP3 file (versions 2.2, 2.3 and 2.4), read and edited by
// our own bounded parser. id3lib reads no version 2.4 tag and turns UTF-16 text into Latin-1 lossily,
// and a tag it cannot parse it replaces with a new one; this keeps every frame it does not edit
// byte for byte. Every size comes from the file and is checked against the bytes actually read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text fields of a track that the tags hold.
enum class Id3Field { Title, Album, Artist, Genre, Year, Track, Comment, Band, Copyright };

class Id3v2Tag {
 public:
  struct Frame {
    std::string id;      // "TIT2"; three characters in version 2.2
    uint16_t flags = 0;  // as stored (none in version 2.2)
    std::string body;    // as stored: unsynchronised, compressed or encrypted when its flags say so
  };

  // The largest tag read or written; a bigger one is left alone.
  static constexpr size_t kMaxTagBytes = 64u << 20;

  enum class ReadStatus { None, Ok, Unusable };
  // The tag at the start of the file: None when the file has none, Unusable when the file cannot be
  // read or its tag cannot be taken apart (bad header, larger than kMaxTagBytes, version 2.2
  // compression, an unknown version).
  static ReadStatus Read(const std::string& path, Id3v2Tag& tag);
  // The same from the first bytes of a file; a tag cut short keeps its whole frames.
  static ReadStatus Parse(std::string_view bytes, Id3v2Tag& tag);

  int Version() const { return m_version; }
  // Bytes the tag takes at the start of its file (header, frames, padding, footer); 0 for a new tag.
  size_t StoredSize() const { return m_storedSize; }
  const std::vector<Frame>& Frames() const { return m_frames; }

  // The field's text as UTF-8; nothing when the tag has no readable frame for it. The comment is
  // the first without a description, else the first of any, else ffmpeg's user text "comment".
  std::optional<std::string> Text(Id3Field field) const;
  // Puts `text` into the field's frame, at the place of its first frame, and removes the others;
  // empty text removes them all. Comments with a description of their own are other programs' and
  // stay; ffmpeg's user text "comment" gives way to the comment frame.
  void SetText(Id3Field field, const std::string& text);

  // The tag as bytes, padded to at least `minimumSize`; nothing when a frame or the tag would
  // exceed what its version can hold.
  std::optional<std::string> Render(size_t minimumSize) const;

 private:
  int m_version = 3;  // a new tag is version 2.3, which every player reads
  size_t m_storedSize = 0;
  std::vector<Frame> m_frames;
};

