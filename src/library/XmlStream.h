#pragma once
// A streaming reader of the library's XML files (the tune database, playlists): the file is read
// in small blocks and handed to expat, so memory stays at what the handler keeps. Text that is not
// valid UTF-8 is taken as Windows-1252, whatever the file's declaration says; a document type
// declaration is refused (it could declare entities that expand without bound).
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace library {

class XmlStreamHandler {
 public:
  virtual ~XmlStreamHandler() = default;
  // `attributes` alternates names and values and ends with a null. False stops the reading.
  virtual bool StartElement(std::string_view name, const char** attributes) = 0;
  virtual bool EndElement(std::string_view name) = 0;
  // A piece of an element's text (one text may come in several pieces).
  virtual bool Text(std::string_view text) = 0;
};

enum class XmlStreamResult {
  Ok,
  Missing,   // cannot be opened or read
  TooLarge,  // longer than the bound given
  NotXml,    // not well-formed, truncated, or with a document type declaration
  Stopped,   // the handler stopped it
};

// `errorLine`, when given, receives the line at which a file that is no well-formed XML goes wrong
// (1 for the first line; 0 when the file was refused for another reason).
XmlStreamResult StreamXmlFile(const std::filesystem::path& path, size_t maxBytes, XmlStreamHandler& handler,
                              size_t* errorLine = nullptr);
XmlStreamResult StreamXmlText(std::string_view text, XmlStreamHandler& handler);

}  // namespace library
