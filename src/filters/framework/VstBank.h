#pragma once
// A VST 2.x bank file (".fxb"): either a bank of programs, each a name and its parameter values,
// or one opaque chunk the plug-in itself reads. Our own reader and writer of the published
// big-endian layout. Bank files come from anywhere: every size and count is checked against the
// file before anything is allocated or indexed.
#include <cstdint>
#include <string>
#include <vector>

class CFxBank {
 public:
  // A file larger than this is refused (a plug-in's state, even as a chunk, is far smaller).
  static constexpr int64_t kMaxFileBytes = 64 * 1024 * 1024;
  // A program name's stored characters (the field holds 27 and a NUL).
  static constexpr size_t kMaxProgramName = 27;

  struct Program {
    std::string name;
    std::vector<float> params;
  };

  CFxBank() = default;
  // An empty bank of `programs` programs of `params` parameters each.
  CFxBank(int programs, int params);
  // A chunk bank holding the bytes.
  CFxBank(const void* chunk, size_t size);

  // Reads a bank file: false (and the bank empty) for a missing, truncated or malformed file.
  bool LoadBank(const std::string& path);
  // Parses the bytes of a bank file; false (and the bank empty) when they are not one.
  bool Parse(const std::string& bytes);
  // The file's bytes.
  std::string Serialize() const;
  // Writes the bank; false when the file cannot be written whole.
  bool SaveBank(const std::string& path) const;

  bool IsLoaded() const { return m_loaded; }
  bool IsChunk() const { return m_chunk; }
  int32_t GetFxID() const { return m_fxID; }
  void SetFxID(int32_t id) { m_fxID = id; }
  int32_t GetFxVersion() const { return m_fxVersion; }
  void SetFxVersion(int32_t version) { m_fxVersion = version; }
  int GetNumPrograms() const { return static_cast<int>(m_programs.size()); }
  // Parameters of program `p` (0 for an index out of range).
  int GetNumParams(int p) const;
  const std::string& GetProgramName(int p) const;
  // Stores at most kMaxProgramName characters.
  void SetProgramName(int p, const std::string& name);
  // Program p's value j; 0.0 for a value the program does not have.
  float GetProgParm(int p, int j) const;
  // Stores the value limited to 0..1.
  void SetProgParm(int p, int j, float value);
  const std::vector<uint8_t>& GetChunk() const { return m_chunkData; }

 private:
  void Clear();

  bool m_loaded = false;
  bool m_chunk = false;
  int32_t m_fxID = 0;
  int32_t m_fxVersion = 0;
  int32_t m_currentProgram = 0;
  std::vector<Program> m_programs;
  std::vector<uint8_t> m_chunkData;
};
