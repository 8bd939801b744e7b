/*
 * Builds, edits and reads the bext chunk directly in one byte vector, so no parsed copy can drift
 * from the bytes. An empty vector stands for no chunk. A non-empty one holds at least 603 bytes,
 * which lets the methods use the fixed offsets after checking just for emptiness. Default chunks
 * take their reference from the profile's installation identifier, the local date and a random
 * number.
 */
#include "wave/BextChunk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "platform/Profile.h"
#include "wave/GlobalHelpers.h"
#include "wave/Riff.h"

namespace {
constexpr uint32_t kDescription = 0, kDescriptionSize = 256;
constexpr uint32_t kOriginator = 256, kOriginatorSize = 32;
constexpr uint32_t kReference = 288, kReferenceSize = 32;
constexpr uint32_t kDate = 320, kDateSize = 10;
constexpr uint32_t kTime = 330, kTimeSize = 8;
constexpr uint32_t kTimeRefLow = 338, kTimeRefHigh = 342;
constexpr uint32_t kVersion = 346;
constexpr uint32_t kHistory = kBextFixedSize;
constexpr uint32_t kHistoryGrowth = 256;

const char kDefaultDescription[] = "Broadcast Wave File Created By Vexmont Audio Restoration Tools";
const char kDefaultOriginator[] = "VX 8";
const char kInstallSection[] = "VEXOR64";
const char kInstallEntry[] = "InstallationId";

// Text of a field: up to its first zero byte, never past the field's width.
std::string FieldText(const std::vector<uint8_t>& b, uint32_t offset, uint32_t width) {
  // A text that fills its field has no zero byte, so the length search must stop at the width.
  const char* p = reinterpret_cast<const char*>(b.data() + offset);
  return std::string(p, strnlen(p, width));
}

// Copies at most `width` characters (and at most `maxChars`); the rest of the field is zero.
void PutField(std::vector<uint8_t>& b, uint32_t offset, uint32_t width, const std::string& text, uint32_t maxChars) {
  // Clearing first removes the tail of a longer earlier text.
  std::memset(b.data() + offset, 0, width);
  // A maxChars of 255 for the 256-byte description leaves a closing zero; the other fields may be
  // filled to their last byte.
  size_t n = std::min<size_t>({text.size(), width, maxChars});
  std::memcpy(b.data() + offset, text.data(), n);
}

std::tm LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string DateText(const std::tm& tm) {
  char s[32];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01; the ten characters
  // fill the date field exactly.
  std::snprintf(s, sizeof s, "%4d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return s;
}
}  // namespace

void BextChunk::Free() {
  m_buffer.clear();
  m_buffer.shrink_to_fit();
}

void BextChunk::SetDefaults() {
  // Replaces an existing chunk whole: its history is dropped and the time reference goes back to
  // zero.
  m_buffer.assign(kBextDefaultSize, 0);
  PutField(m_buffer, kDescription, kDescriptionSize, kDefaultDescription, 255);
  PutField(m_buffer, kOriginator, kOriginatorSize, kDefaultOriginator, kOriginatorSize);
  // With a generated identifier the reference has 35 characters, the first 27 being fixed parts
  // and date, so the 32-byte field keeps five of the eight random ones.
  PutField(m_buffer, kReference, kReferenceSize, MakeOriginatorReference(), kReferenceSize);
  std::tm tm = LocalNow();
  PutField(m_buffer, kDate, kDateSize, DateText(tm), kDateSize);
  char time[16];
  std::snprintf(time, sizeof time, "%02d-%02d-%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  PutField(m_buffer, kTime, kTimeSize, time, kTimeSize);
  wave::PutLe16(m_buffer.data() + kVersion, 1);
}

int BextChunk::SetRaw(uint32_t length, const void* source) {
  if (!source || length == 0) return 101;
  // The new buffer is filled before the swap, so source may point into the current one. A 400-byte
  // source is padded with 203 zeros, which keeps the fixed offsets in range.
  std::vector<uint8_t> b(std::max(length, kBextMinSize), 0);
  std::memcpy(b.data(), source, length);
  m_buffer.swap(b);
  return 0;
}

int BextChunk::CopyTo(void* destination, uint32_t destinationSize) const {
  if (m_buffer.empty() || !destination) return 104;
  if (destinationSize < m_buffer.size()) return 109;
  std::memcpy(destination, m_buffer.data(), m_buffer.size());
  return 0;
}

int BextChunk::GetFields(std::string* description, std::string* originator, std::string* originatorReference,
                         std::string* originationDate, std::string* originationTime, int* version,
                         std::string* codingHistory) const {
  if (m_buffer.empty()) return 104;
  if (description) *description = FieldText(m_buffer, kDescription, kDescriptionSize);
  if (originator) *originator = FieldText(m_buffer, kOriginator, kOriginatorSize);
  // The reference, date and time come back at full width with any zero padding, so their strings
  // are 32, 10 and 8 characters long whatever the text.
  if (originatorReference)
    *originatorReference = std::string(reinterpret_cast<const char*>(m_buffer.data() + kReference), kReferenceSize);
  if (originationDate)
    *originationDate = std::string(reinterpret_cast<const char*>(m_buffer.data() + kDate), kDateSize);
  if (originationTime)
    *originationTime = std::string(reinterpret_cast<const char*>(m_buffer.data() + kTime), kTimeSize);
  if (version) *version = wave::GetLe16(m_buffer.data() + kVersion);
  if (codingHistory) *codingHistory = FieldText(m_buffer, kHistory, static_cast<uint32_t>(m_buffer.size()) - kHistory);
  return 0;
}

int BextChunk::SetFields(const std::string& description, const std::string& originator,
                         const std::string& originatorReference, const std::string& originationDate,
                         const std::string& originationTime) {
  if (m_buffer.empty()) m_buffer.assign(kBextDefaultSize, 0);
  // An existing chunk keeps its version and coding history; just the five texts and the time
  // reference change.
  PutField(m_buffer, kDescription, kDescriptionSize, description, 255);
  PutField(m_buffer, kOriginator, kOriginatorSize, originator, kOriginatorSize);
  PutField(m_buffer, kReference, kReferenceSize, originatorReference, kReferenceSize);
  PutField(m_buffer, kDate, kDateSize, originationDate, kDateSize);
  PutField(m_buffer, kTime, kTimeSize, originationTime, kTimeSize);
  SetTimeReference(0, 0);
  return 0;
}

void BextChunk::SetTimeReference(uint32_t low, uint32_t high) {
  if (m_buffer.empty()) return;
  wave::PutLe32(m_buffer.data() + kTimeRefLow, low);
  wave::PutLe32(m_buffer.data() + kTimeRefHigh, high);
}

uint64_t BextChunk::GetTimeReference() const {
  if (m_buffer.empty()) return 0;
  // The high half is widened before the shift, because a 32-bit value cannot be shifted by 32. Low
  // 5 and high 1 give 4294967301.
  return wave::GetLe32(m_buffer.data() + kTimeRefLow) |
         (static_cast<uint64_t>(wave::GetLe32(m_buffer.data() + kTimeRefHigh)) << 32);
}

void BextChunk::AddCodingHistory(const std::string& algorithm, int sampleRate, int bitsPerSample, int channels,
                                 const std::string& text) {
  if (m_buffer.empty()) SetDefaults();
  std::string line = "A=" + algorithm + ",F=" + std::to_string(sampleRate) + ",W=" + std::to_string(bitsPerSample) +
                     ",M=" + (channels > 1 ? "Stereo" : "Mono") + ",T=" + text + "\r\n";
  // The last byte is held back for the terminating zero. In a fresh chunk last is 857 and end 602,
  // so 255 bytes are free.
  const size_t last = m_buffer.size() - 1;
  size_t end = kHistory;
  while (end < last && m_buffer[end] != 0) ++end;
  const size_t freeBytes = last - end;
  if (freeBytes < line.size()) {
    // Either size leaves room for the line and its zero: a short line adds 256 bytes, a 300-byte
    // one 556.
    size_t grow = line.size() < kHistoryGrowth ? kHistoryGrowth : line.size() + kHistoryGrowth;
    m_buffer.resize(m_buffer.size() + grow, 0);
  }
  std::memcpy(m_buffer.data() + end, line.data(), line.size());
  // A foreign chunk may hold stray bytes after its history's terminator.
  if (end + line.size() < m_buffer.size()) m_buffer[end + line.size()] = 0;
}

bool BextChunk::GetCodingHistory(std::vector<std::string>& lines) const {
  if (m_buffer.size() <= 605) return false;
  lines.clear();
  std::string current;
  for (size_t i = kHistory; i < m_buffer.size(); ++i) {
    char c = static_cast<char>(m_buffer[i]);
    // A line enters the list at its CR, so zero padding or text after the last line end gathers in
    // current and is dropped. An LF is skipped only directly after a CR.
    if (c == '\r') {
      lines.push_back(current);
      current.clear();
      if (i + 1 < m_buffer.size() && m_buffer[i + 1] == '\n') ++i;
    } else {
      current.push_back(c);
    }
  }
  return true;
}

std::string GetInstallationId() {
  std::string id = platform::GetProfileString(kInstallSection, kInstallEntry);
  // The reference takes 12 characters, so a missing or shorter entry is replaced by a new
  // identifier, stored below for later calls.
  if (id.size() >= 12) return id;
  std::random_device rd;
  uint8_t bytes[16];
  for (auto& b : bytes) b = static_cast<uint8_t>(rd());
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  // The top two bits become 10, the standard UUID variant: 0xFF turns into 0xBF.
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  char s[40];
  std::snprintf(s, sizeof s, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1],
                bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11],
                bytes[12], bytes[13], bytes[14], bytes[15]);
  platform::WriteProfileString(kInstallSection, kInstallEntry, s);
  return s;
}

std::string MakeOriginatorReference() {
  std::string ref = "US";
  ref += "VXP";
  ref += RemoveAllOccurrences(GetInstallationId(), "-").substr(0, 12);
  ref += DateText(LocalNow());
  // A generator of its own, seeded unpredictably: files written in the same minute get different
  // references, and the dither generator's sequence is not disturbed.
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<uint32_t> draw(0, 32767);
  uint32_t product = draw(generator) * draw(generator);
  product *= draw(generator);
  product *= 10u;  // wraps like the 32-bit product it stands for
  char digits[16];
  // A product above 2147483647 turns negative, and its minus sign counts as one of the eight
  // characters: -1234567890 gives -1234567.
  std::snprintf(digits, sizeof digits, "%08d", static_cast<int32_t>(product));
  ref += std::string(digits).substr(0, 8);
  return ref;
}
