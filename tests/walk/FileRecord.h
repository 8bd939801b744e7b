#pragma once
// The walker's own record of the user's audio files, and the checks that judge the program's
// documents by it rather than by the program's word.
//
// The record holds each file's sound as a reader other than the program's (sox) decodes it, as the
// walk first saw the file or as a step the user confirmed last wrote it (the save or run that named
// the file), or as the walker itself changed it behind the program's back. It is kept in the walk's
// folder, so that it lasts from session to session.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Walk.h"

namespace ui {
class CDocument;
}

namespace walk {

class FileRecord {
 public:
  struct Entry {
    std::string raw;    // md5 of the file's bytes as recorded
    std::string audio;  // md5 of its sound as sox decodes it; "" when sox cannot (then `why`)
    std::string why;
    bool inPlace = false;  // a Classic Edit document rewrote the file since it was recorded
    std::set<const void*> holders;  // the documents that held the file then (kept for this session only)
  };

  FileRecord(const Folders& folders, std::filesystem::path file);
  void Save() const;

  // The record takes every audio file that differs from it, and forgets those that went: at a
  // session's start, what the session before left was judged already (the kill or the exit), and the
  // first session records the user's files as the walk made them.
  void TakeAll(const Snapshot& files);
  // The file as it is now becomes the record: its own sound, or (`decodedFrom`) the sound sox decodes
  // from the compressed file it was made from at opening.
  void Take(const std::string& path, const FileState& state, const std::string& decodedFrom = {});
  void Forget(const std::string& path);
  // A Classic Edit document rewrote the file in place: by design, its undo steps hold the old bytes.
  // The record keeps the sound the document opened until none of the documents that held the file
  // then holds it (`holders`); from then on the file's sound is the record (Classic Edit never asks
  // to keep its edits), also when another document holds it now: that one opened it as it was.
  void RewrittenInPlace(const std::string& path, const std::set<const void*>& holders);
  void LetGo(const ClassicHolders& held, const Snapshot& files);

  const Entry* Find(const std::string& path) const;
  bool InWatchedFolder(const std::string& path) const { return Watched(m_folders, path); }
  // The md5 of a file's sound as sox decodes it ("" with `why` when it cannot): its format and every
  // sample as a 32-bit signed integer at the 24 bits a document holds (the lowest byte cleared), so
  // that files of one sound in one layout compare equal.
  std::string FileAudio(const std::filesystem::path& file, std::string* why);
  // The same for a document's sound as Save would write it ("" with `why` when it cannot be had).
  std::string DocumentAudio(ui::CDocument* document, std::string* why);

 private:
  const Folders& m_folders;
  std::filesystem::path m_file, m_scratch;
  std::map<std::string, Entry> m_entries;
  std::map<std::string, std::string> m_decoded;  // sox's md5 by the md5 of the bytes it decoded
};

// The title's "*" and Undo judged by the record.
class RecordChecks {
 public:
  explicit RecordChecks(FileRecord& record) : m_record(record) {}

  // After each step's file check, for the documents open now: the record of a document's file when
  // the walk first sees it is the state undoing every edit gives back. A FastEdit document saved
  // under a new name, or over its file in another layout, keeps no edit to undo: the record it saved
  // is that state from then on. One saved over its file by Save Source keeps its history through the
  // save (the file as opened is set aside and the history still opens on it): undoing every edit
  // still gives back the sound it opened, though the record now holds the saved sound; a session
  // kept from such an opening and restored at a later one still opens on that set-aside file, whose
  // sound is then the state undoing every edit gives back. A document
  // open on a file the walker changed behind the program's back is judged no more, nor one whose
  // undo steps may have dropped the oldest.
  void SeeDocuments(const std::vector<ui::CDocument*>& open, const std::set<std::string>& behindBack,
                    const std::set<std::string>& savedByStep);
  // Whether `star` (the title's "*") stands exactly while the document's sound differs from the
  // record of its file (in Classic Edit, or its destination from the record of that file, or its
  // destination is a fresh result with no name of the user's); the mark may also stand over the
  // same sound while the document holds an edit to undo (one that changed nothing): "" or what
  // differed. `judged` says
  // whether the record could judge; `why` says why not.
  std::string Title(ui::CDocument* document, bool star, const std::string& title, size_t step, bool* judged,
                    std::string* why);
  // After the user undid every edit of `document`: "" or how its sound differs from the record.
  std::string AfterUndoAll(ui::CDocument* document, size_t step);

 private:
  struct Opened {
    std::string path;
    std::string audio;        // the sound undoing every edit gives back ("" when unknown)
    std::string recorded;     // the record of its file as the document last saw it: at first sight
                              // or as its own save wrote it (another change leaves Undo unjudged)
    bool classic = false;
    bool notJudged = false;   // its file was changed behind the program's back while it was open
    bool deep = false;        // its undo steps reached the undo depth: the oldest may be gone
  };
  FileRecord& m_record;
  std::map<const ui::CDocument*, Opened> m_open;
};

}  // namespace walk
