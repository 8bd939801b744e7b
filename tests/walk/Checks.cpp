// Check 2 of the walk: undoing every edit gives the opened file's samples back.
#include "Checks.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

#include "app/AudioDoc.h"
#include "document/CutList.h"
#include "document/VexorDoc.h"
#include "document/WaveUtils.h"
#include "platform/Globals.h"
#include "platform/Paths.h"
#include "support/SoundServers.h"
#include "support/TestWav.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

namespace walk {
namespace fs = std::filesystem;

std::string Md5(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

std::string FileBytes(const fs::path& file) {
  return platform::ReadWholeFile(file, std::numeric_limits<size_t>::max()).value_or(std::string());
}

namespace {

bool IsWav(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".wav";
}

}  // namespace

std::string WavDataMd5(const fs::path& file) {
  const std::string data = vxtest::WavDataChunk(FileBytes(file));
  return data.empty() ? std::string() : Md5(data);
}

bool DigitalSilence(const fs::path& file, int onlyChannel) {
  const std::string bytes = FileBytes(file);
  const std::string data = vxtest::WavDataChunk(bytes);
  if (data.empty()) return false;
  // The frame's layout from the fmt chunk: channels, then the bytes of a frame.
  int channels = 0, frameBytes = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "fmt ") == 0 && size >= 14 && at + 8 + 14 <= bytes.size()) {
      channels = static_cast<uint8_t>(bytes[at + 10]) | static_cast<uint8_t>(bytes[at + 11]) << 8;
      frameBytes = static_cast<uint8_t>(bytes[at + 20]) | static_cast<uint8_t>(bytes[at + 21]) << 8;
      break;
    }
    at += 8 + size + (size & 1);
  }
  if (onlyChannel < 0 || onlyChannel > 1 || channels != 2 || frameBytes < 2 || frameBytes % 2 != 0)
    return data.find_first_not_of('\0') == std::string::npos;
  const size_t sampleBytes = static_cast<size_t>(frameBytes) / 2;
  for (size_t frame = 0; frame + frameBytes <= data.size(); frame += frameBytes)
    for (size_t i = 0; i < sampleBytes; ++i)
      if (data[frame + onlyChannel * sampleBytes + i] != '\0') return false;
  return true;
}

bool WriteDocumentSound(ui::CDocument* document, const fs::path& wave, std::string* why, bool* isFile) {
  *isFile = false;
  auto* audio = dynamic_cast<app::CAudioDoc*>(document);
  if (!audio) return *why = "no audio document", false;
  CVexorDoc& doc = audio->GetVexorDoc();
  std::error_code ec;
  fs::create_directories(wave.parent_path(), ec);
  fs::remove(wave, ec);
  WAVEFORMATEX format{};
  doc.m_SourceWave.GetFormat(&format);
  if (doc.m_bFastEdit) {
    // The edited stream as the panes, the player and Save read it, from its start; its read position
    // is put back.
    ICutList* edits = doc.m_SourceWave.GetCutList();
    // Without an open edit list FastEdit reads the file itself: the document is its file.
    if (!edits || !edits->IsOpen()) return *isFile = true;
    std::string bytes;
    {
      std::lock_guard lock(doc.m_SourceWave.m_Lock);
      bytes.assign(edits->GetTotalBytes(), '\0');
      const uint32_t at = edits->GetReadPosition();
      edits->Seek(0, 0);
      const int64_t got = edits->Read(bytes.data(), static_cast<int64_t>(bytes.size()));
      edits->Seek(at, 0);
      if (got != static_cast<int64_t>(bytes.size()))
        return *why = "its edited stream could not be read (" + std::to_string(got) + " of " +
                      std::to_string(bytes.size()) + " bytes)",
               false;
    }
    // A plain wave file of the stream's format around its bytes, as the walker writes one.
    std::string fmt = vxtest::Le16(format.wFormatTag) + vxtest::Le16(format.nChannels) +
                      vxtest::Le32(format.nSamplesPerSec) + vxtest::Le32(format.nAvgBytesPerSec) +
                      vxtest::Le16(format.nBlockAlign) + vxtest::Le16(format.wBitsPerSample);
    // Written piece by piece: the stream can be long, and a copy of it for each piece costs.
    const std::string fmtChunk = vxtest::Chunk("fmt ", fmt);
    const size_t dataChunkSize = 8 + bytes.size() + bytes.size() % 2;
    std::ofstream out(wave, std::ios::binary);
    out << "RIFF" << vxtest::Le32(static_cast<uint32_t>(4 + fmtChunk.size() + dataChunkSize)) << "WAVE" << fmtChunk
        << "data" << vxtest::Le32(static_cast<uint32_t>(bytes.size()));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (bytes.size() % 2) out.put('\0');
    if (!out) return *why = "its edited stream could not be written to " + wave.string(), false;
    return true;
  }
  // Classic Edit: what Save Source As writes for a wave file of the document's own format.
  CWaveUtils utils;
  if (!utils.ConvertWordLength(doc.m_SourceWave, wave.string(), format.wBitsPerSample, 0, format.wFormatTag)) {
    fs::remove(CWaveUtils::GetPeakFileName(wave.string()), ec);
    return *why = "its samples could not be written to " + wave.string(), false;
  }
  fs::remove(CWaveUtils::GetPeakFileName(wave.string()), ec);
  return true;
}

std::string UndoCheck::SamplesMd5(ui::CDocument* document, std::string* why) {
  const fs::path copy = m_scratch / "document.wav";
  bool isFile = false;
  if (!WriteDocumentSound(document, copy, why, &isFile)) return {};
  if (isFile) return WavDataMd5(document->GetPathName());
  const std::string md5 = WavDataMd5(copy);
  if (md5.empty()) *why = "its samples written to " + copy.string() + " hold no data chunk";
  std::error_code ec;
  fs::remove(copy, ec);
  return md5;
}

void UndoCheck::SeeDocuments(const std::vector<ui::CDocument*>& open) {
  std::set<std::pair<const ui::CDocument*, std::string>> now;
  for (ui::CDocument* document : open) {
    const auto key = std::make_pair(static_cast<const ui::CDocument*>(document), document->GetPathName());
    now.insert(key);
    // A wave file is its own record of what was opened; a compressed one was decoded at open.
    if (m_opened.count(key) || IsWav(key.second) || document->IsModified() || g_Busy) continue;
    std::string why;
    const std::string md5 = SamplesMd5(document, &why);
    if (!md5.empty()) m_opened[key] = md5;
  }
  for (auto it = m_opened.begin(); it != m_opened.end();) it = now.count(it->first) ? std::next(it) : m_opened.erase(it);
}

std::string UndoCheck::AfterUndoAll(ui::CDocument* document) {
  // Still playing or processing: its samples are being read.
  if (g_Busy || (TransportInstance() && TransportInstance()->IsPlayingOrRecording())) return {};
  const std::string path = document->GetPathName();
  std::string opened;
  if (IsWav(path)) {
    // A Classic Edit document rewrites its own file: only the walk's record of the file (FileRecord)
    // knows what it opened.
    auto* audio = dynamic_cast<app::CAudioDoc*>(document);
    if (!audio || !audio->GetVexorDoc().m_bFastEdit) return {};
    opened = WavDataMd5(path);
  } else if (auto it = m_opened.find({document, path}); it != m_opened.end()) {
    opened = it->second;
  }
  if (opened.empty()) return {};
  std::string why;
  const std::string now = SamplesMd5(document, &why);
  if (now.empty()) return "after undoing every edit of " + path + " " + why;
  if (now != opened)
    return "after undoing every edit the samples of " + path + " (md5 " + now + ") differ from those opened (md5 " +
           opened + ")";
  return {};
}

QString Plain(QString text) { return text.remove('&').section('\t', 0, 0).trimmed(); }

void AnswerBox(QMessageBox* box, const QStringList& ways, int shown, std::string* said) {
  QAbstractButton* chosen = nullptr;
  for (const QString& way : ways)
    for (QAbstractButton* b : box->buttons())
      if (!chosen && b->isVisible() && Plain(b->text()).compare(way, Qt::CaseInsensitive) == 0) chosen = b;
  *said += "\"" + box->text().left(shown).toStdString() + "\" [" +
           (chosen ? Plain(chosen->text()).toStdString() : "closed") + "]; ";
  if (chosen)
    chosen->click();
  else
    box->close();
}

bool TypeFileName(QFileDialog* dialog, const std::string& path) {
  // Found by its label: a dialog of the program's (Save As) renames the box as one of its controls.
  const auto* label = dialog->findChild<QLabel*>("fileNameLabel");
  auto* name = qobject_cast<QLineEdit*>(label ? label->buddy() : nullptr);
  if (!name) return false;
  if (auto* list = dialog->findChild<QListView*>("listView")) list->clearSelection();
  name->setText(QString::fromStdString(path));
  return true;
}

}  // namespace walk
