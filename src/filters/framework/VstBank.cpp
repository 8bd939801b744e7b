/*
 * Reads and writes VST 2.x bank files by way of a byte string in memory. LoadBank brings the file
 * in and hands it to Parse, which walks it with a bounds-checked cursor and fills the object only
 * once everything was accepted; Serialize builds the same layout and SaveBank writes it out. A
 * bank is in one of two modes, told apart by m_chunk: a list of programs, or one block of bytes
 * kept as it is. Parameter values are limited to 0..1 on their way in, from a file as from
 * SetProgParm.
 */
#include "filters/framework/VstBank.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "filters/framework/VstAbi.h"

namespace {

// Bank header: chunk magic, byte size, bank magic, version, fxID, fxVersion, program count, then
// 128 reserved bytes (version 2 keeps the current program in their first four).
constexpr size_t kBankHeaderBytes = 7 * 4 + 128;
// Program header: chunk magic, byte size, program magic, version, fxID, fxVersion, parameter
// count, the 28-byte name; the parameters follow as big-endian floats.
constexpr size_t kProgramHeaderBytes = 7 * 4 + vst::kBankNameBytes;

// A cursor over a string it does not own, so the string must outlive it. m_pos moves only after a
// check against Left(), so it cannot pass the end and the subtraction in Left() cannot wrap.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : m_bytes(bytes) {}
  size_t Left() const { return m_bytes.size() - m_pos; }
  bool Int(int32_t& out) {
    if (Left() < 4) return false;
    uint32_t v = 0;
    // Highest byte first: 00 00 01 02 gives 258. The cast to unsigned char keeps a byte of 0x80 or
    // more from being sign-extended over the bits already read.
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(m_bytes[m_pos++]);
    out = static_cast<int32_t>(v);
    return true;
  }
  bool Float(float& out) {
    int32_t v = 0;
    if (!Int(v)) return false;
    out = std::bit_cast<float>(v);
    return true;
  }
  // Hands out a pointer into the string, not a copy. Comparing n with what is left, rather than
  // adding it to m_pos, avoids an overflow for a huge n.
  bool Bytes(size_t n, const char*& out) {
    if (Left() < n) return false;
    out = m_bytes.data() + m_pos;
    m_pos += n;
    return true;
  }

 private:
  const std::string& m_bytes;
  size_t m_pos = 0;
};

// The inverse of Reader::Int: 258 is written as 00 00 01 02.
void PutInt(std::string& out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// NaN is tested first because the comparisons in clamp cannot bring it into the range.
float Limit01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

CFxBank::CFxBank(int programs, int params) {
  // A negative count becomes zero here; cast to size_t it would ask for an enormous vector.
  programs = std::max(programs, 0);
  params = std::max(params, 0);
  m_programs.resize(static_cast<size_t>(programs));
  for (Program& p : m_programs) p.params.assign(static_cast<size_t>(params), 0.0f);
  m_loaded = true;
}

CFxBank::CFxBank(const void* chunk, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(chunk);
  // The bytes are copied, so the caller's memory may go away afterwards.
  m_chunkData.assign(bytes, bytes + size);
  m_chunk = true;
  m_loaded = true;
}

// Assigning a default bank also resets the IDs, the current program and both flags.
void CFxBank::Clear() { *this = CFxBank(); }

int CFxBank::GetNumParams(int p) const {
  return p >= 0 && p < GetNumPrograms() ? static_cast<int>(m_programs[static_cast<size_t>(p)].params.size()) : 0;
}

const std::string& CFxBank::GetProgramName(int p) const {
  static const std::string empty;
  return p >= 0 && p < GetNumPrograms() ? m_programs[static_cast<size_t>(p)].name : empty;
}

void CFxBank::SetProgramName(int p, const std::string& name) {
  if (p < 0 || p >= GetNumPrograms()) return;
  // The name ends at its first NUL or after 27 characters, whichever comes first; without a NUL,
  // find gives npos and the limit wins.
  m_programs[static_cast<size_t>(p)].name = name.substr(0, std::min(kMaxProgramName, name.find('\0')));
}

float CFxBank::GetProgParm(int p, int j) const {
  // GetNumParams gives 0 for a bad program index, so this one test covers p as well as j.
  if (j < 0 || j >= GetNumParams(p)) return 0.0f;
  return m_programs[static_cast<size_t>(p)].params[static_cast<size_t>(j)];
}

void CFxBank::SetProgParm(int p, int j, float value) {
  if (j < 0 || j >= GetNumParams(p)) return;
  m_programs[static_cast<size_t>(p)].params[static_cast<size_t>(j)] = Limit01(value);
}

bool CFxBank::Parse(const std::string& bytes) {
  // Cleared first, and results are gathered in locals below, so each failing return leaves an
  // empty bank.
  Clear();
  if (bytes.size() > static_cast<size_t>(kMaxFileBytes)) return false;
  Reader in(bytes);
  int32_t magic = 0, byteSize = 0, fxMagic = 0, version = 0, fxID = 0, fxVersion = 0, count = 0;
  // The reads run in file order and stop at the first failure. Getting past them proves that 28
  // bytes exist, so the size minus 8 in the next check cannot wrap.
  if (!in.Int(magic) || magic != vst::kChunkMagic || !in.Int(byteSize) || !in.Int(fxMagic) || !in.Int(version) ||
      !in.Int(fxID) || !in.Int(fxVersion) || !in.Int(count))
    return false;
  // The stored size counts the bytes after its own field; some writers leave it short or zero, so
  // it only has to fit in the file.
  if (byteSize < 0 || static_cast<size_t>(byteSize) > bytes.size() - 8) return false;
  const char* reserved = nullptr;
  if (!in.Bytes(128, reserved)) return false;
  int32_t current = 0;
  // Before version 2 these bytes carry no program number, and current stays 0.
  if (version >= 2) current = static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(reserved[0])) << 24) |
                                                   (static_cast<uint32_t>(static_cast<unsigned char>(reserved[1])) << 16) |
                                                   (static_cast<uint32_t>(static_cast<unsigned char>(reserved[2])) << 8) |
                                                   static_cast<unsigned char>(reserved[3]));

  std::vector<Program> programs;
  std::vector<uint8_t> chunk;
  if (fxMagic == vst::kChunkBankMagic) {
    int32_t size = 0;
    const char* data = nullptr;
    if (!in.Int(size) || size < 0 || !in.Bytes(static_cast<size_t>(size), data)) return false;
    chunk.assign(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + size);
  } else if (fxMagic == vst::kBankMagic) {
    // Every program needs at least its header: a count the file cannot hold is refused before
    // anything is reserved for it.
    if (count < 0 || static_cast<size_t>(count) > in.Left() / kProgramHeaderBytes) return false;
    // A program header takes 56 bytes, so 560 bytes left admit at most 10 programs here.
    programs.resize(static_cast<size_t>(count));
    for (Program& program : programs) {
      int32_t pMagic = 0, pSize = 0, pFx = 0, pVersion = 0, pId = 0, pFxVersion = 0, params = 0;
      const char* name = nullptr;
      if (!in.Int(pMagic) || pMagic != vst::kChunkMagic || !in.Int(pSize) || !in.Int(pFx) || pFx != vst::kProgramMagic ||
          !in.Int(pVersion) || !in.Int(pId) || !in.Int(pFxVersion) || !in.Int(params) ||
          !in.Bytes(vst::kBankNameBytes, name))
        return false;
      // Dividing what is left avoids the overflow that multiplying the count could cause: 10 bytes
      // left admit 2 parameters.
      if (params < 0 || static_cast<size_t>(params) > in.Left() / 4) return false;
      // The field may be filled without a NUL, so the search for its end is bounded.
      program.name.assign(name, strnlen(name, kMaxProgramName));
      program.params.resize(static_cast<size_t>(params));
      for (float& value : program.params) {
        // Cannot run short, since the count was checked against the bytes left.
        in.Float(value);
        value = Limit01(value);
      }
    }
  } else {
    return false;
  }
  m_programs = std::move(programs);
  m_chunkData = std::move(chunk);
  m_chunk = fxMagic == vst::kChunkBankMagic;
  m_fxID = fxID;
  m_fxVersion = fxVersion;
  m_currentProgram = current;
  m_loaded = true;
  return true;
}

bool CFxBank::LoadBank(const std::string& path) {
  Clear();
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  // tellg gives -1 on failure. The limit is tested before the string is allocated.
  if (size < 0 || size > kMaxFileBytes) return false;
  file.seekg(0);
  std::string bytes(static_cast<size_t>(size), '\0');
  // Reading fewer bytes than were measured sets the fail state, so a short read is refused.
  if (!file.read(bytes.data(), size)) return false;
  return Parse(bytes);
}

// The body is built first because the size field in front of it needs its length.
std::string CFxBank::Serialize() const {
  std::string body;
  PutInt(body, m_chunk ? vst::kChunkBankMagic : vst::kBankMagic);
  PutInt(body, 2);  // version 2: the current program in the reserved bytes
  PutInt(body, m_fxID);
  PutInt(body, m_fxVersion);
  PutInt(body, m_chunk ? 1 : GetNumPrograms());
  PutInt(body, m_currentProgram);
  // With the four bytes of the current program this fills the 128 reserved bytes.
  body.append(124, '\0');
  if (m_chunk) {
    PutInt(body, static_cast<int32_t>(m_chunkData.size()));
    body.append(reinterpret_cast<const char*>(m_chunkData.data()), m_chunkData.size());
  } else {
    for (const Program& program : m_programs) {
      std::string p;
      PutInt(p, vst::kProgramMagic);
      PutInt(p, 1);
      PutInt(p, m_fxID);
      PutInt(p, m_fxVersion);
      PutInt(p, static_cast<int32_t>(program.params.size()));
      std::string name = program.name.substr(0, kMaxProgramName);
      // At most 27 characters padded to 28 bytes, so the field always ends in a NUL.
      name.resize(vst::kBankNameBytes, '\0');
      p += name;
      for (float value : program.params) PutInt(p, std::bit_cast<int32_t>(value));
      PutInt(body, vst::kChunkMagic);
      // Counts the bytes after this field: with two parameters, 20 for the five numbers, 28 for
      // the name and 8 for the values make 56.
      PutInt(body, static_cast<int32_t>(p.size()));
      body += p;
    }
  }
  std::string out;
  PutInt(out, vst::kChunkMagic);
  PutInt(out, static_cast<int32_t>(body.size()));
  return out + body;
}

bool CFxBank::SaveBank(const std::string& path) const {
  const std::string bytes = Serialize();
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the state is tested, because buffered bytes may reach the disk only now and a
  // full disk shows up here.
  file.close();
  return static_cast<bool>(file);
}
