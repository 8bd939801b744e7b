// Batch files and wave lists come from other machines: whatever the bytes, loading either must
// neither fault nor hold more than a batch can, and a batch file that loads writes back as read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "filters/framework/BatchEdit.h"
#include "FuzzInputFile.h"
#include "platform/Archive.h"
#include "platform/MessageBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::MessageBoxResponder::Instance().Clear();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    CBatchEdit batch;
    platform::ArchiveReader reader(bytes);
    if (batch.Serialize(reader)) {
      if (batch.m_FileList.size() > kMaxBatchFiles) __builtin_trap();
      platform::ArchiveWriter writer;
      batch.Serialize(writer);
      CBatchEdit again;
      platform::ArchiveReader back(writer.Bytes());
      if (!again.Serialize(back) || again.m_FileList != batch.m_FileList) __builtin_trap();
    }
  }
  if (const std::string* path = WriteFuzzInput("vx_batch_fuzz", ".wls", data, size)) {
    CBatchEdit batch;
    batch.ReadWaveList(*path);
    for (const std::string& entry : batch.m_FileList)
      if (entry.size() > 3 * kWaveListRecordBytes) __builtin_trap();  // UTF-8 of at most 524 bytes
  }
  return 0;
}
