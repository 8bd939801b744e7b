// The drive scan over a scripted image backend: speed labels, probing, writers only, the
// record's fields, 0x503 with a copy of the list, and a Stop that ends after the current probe.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cd/DriveScanner.h"
#include "cd/ImageBackend.h"
#include "support/Fixtures.h"

namespace {

using namespace cd;

class DriveScannerTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    m_backend = std::make_shared<ImageBackend>(m_temp.path().string());
    m_previous = SetBurnerBackendForTests(m_backend);
  }
  void TearDown() override {
    SetBurnerBackendForTests(m_previous);
    VxTest::TearDown();
  }
  // Scans and waits for 0x503; returns the list it carried.
  DriveArray Scan(DriveScanner& scanner, platform::MessageQueueWindow& window, int method = 2) {
    scanner.SetStop(false);
    scanner.StartDriveScan(method, DriveScanner::PostDriveList, &window);
    EXPECT_TRUE(vxtest::WaitUntil([&] { return window.Count(kMsgDriveListReady) > 0; }));
    auto messages = window.Take();
    EXPECT_EQ(messages.size(), 1u);
    if (messages.empty()) return {};
    auto* payload = dynamic_cast<const platform::OwnedPayload<DriveArray>*>(messages.front().payload.get());
    return payload ? payload->value : DriveArray{};
  }
  std::shared_ptr<ImageBackend> m_backend;
  std::shared_ptr<IBurnerBackend> m_previous;
};

TEST_F(DriveScannerTest, SpeedLabelsTakeTheNearerEntryAndTiesGoLower) {
  struct Case {
    uint32_t speed;
    const char* label;
  } cases[] = {{2106, "12.0x"}, {2112, "12.0x"}, {1053, "4.0x"}, {1054, "8.0x"}, {176, "1.0x"},
               {9152, "52.0x"}, {100, nullptr},  {9153, nullptr}};
  for (const Case& c : cases) {
    const char* got = SpeedLabel(CdSpeedTable(), c.speed);
    EXPECT_STREQ(got, c.label) << c.speed;
  }
  EXPECT_STREQ(SpeedLabel(DvdSpeedTable(), 5000), "4.0x");
  EXPECT_STREQ(SpeedLabel(BdSpeedTable(), 9000), "2.0x");
  EXPECT_STREQ(DiscTypeName(19), "BD-RE");
  EXPECT_EQ(DiscTypeName(23), nullptr);
}

TEST_F(DriveScannerTest, ScanKeepsWritersAndProbesTheirSpeeds) {
  ImageDriveScript& writer = m_backend->AddDrive("writer");
  writer.maxWrite = 4224;
  writer.maxRead = 7040;
  writer.settleSpeeds = {1400, 2106, 4224};
  writer.capacityBytes = 153600LL * 4440;
  writer.lastLeadOutStart = 74 * 60 * 75;
  ImageDriveScript& reader = m_backend->AddDrive("reader");
  reader.formats = MediaFormats{};
  reader.formats[0] = kMediaFormatsSize;

  DriveScanner scanner;
  platform::MessageQueueWindow window;
  const DriveArray drives = Scan(scanner, window);
  ASSERT_EQ(drives.size(), 1u);
  const CDDVDINFO& d = drives[0];
  EXPECT_EQ(d.DeviceName, "writer");
  EXPECT_EQ(d.Vendor, "VEXOR");
  EXPECT_EQ(d.DiscTypeText, "CD-R");
  EXPECT_EQ(d.DiscUsageText, "Blank");
  EXPECT_TRUE(d.IsCD);
  EXPECT_TRUE(d.IsWritable);
  EXPECT_EQ(d.FreeSeconds, 4440);
  EXPECT_EQ(d.CapacitySeconds, 74 * 60);
  EXPECT_TRUE(d.CanTao && d.CanSao && d.CanDaoPQ && d.CanDaoRawPW);
  // The walk ends at the drive's maximum; speeds the drive settles on are listed once.
  EXPECT_EQ(d.WriteSpeeds, (std::vector<SpeedEntry>{{1400, "8.0x"}, {2106, "12.0x"}, {4224, "24.0x"}}));
  EXPECT_EQ(scanner.GetDriveArray().size(), 1u);

  // Without a disc the write list is the CD table up to the maximum, as it stands.
  m_backend->Drive("writer").discType = kDiscTypeNone;
  ASSERT_TRUE(scanner.RefreshDriveInfo(0));
  const CDDVDINFO empty = scanner.GetDrive(0);
  EXPECT_EQ(empty.DiscUsageText, "");
  ASSERT_EQ(empty.WriteSpeeds.size(), 11u);
  EXPECT_EQ(empty.WriteSpeeds.back(), (SpeedEntry{4224, "24.0x"}));
  EXPECT_FALSE(scanner.RefreshDriveInfo(1));

  EXPECT_TRUE(scanner.EjectDrive(0));
  EXPECT_EQ(m_backend->Count("Eject"), 1);
  EXPECT_FALSE(scanner.EjectDrive(3));
}

TEST_F(DriveScannerTest, StopDuringSlowProbesEndsAfterTheCurrentProbe) {
  ImageDriveScript& slow = m_backend->AddDrive("slow");
  slow.speedProbeMillis = 30;
  slow.maxWrite = slow.maxRead = 9152;
  m_backend->AddDrive("second").speedProbeMillis = 30;

  DriveScanner scanner;
  platform::MessageQueueWindow window;
  scanner.SetStop(false);
  scanner.StartDriveScan(2, DriveScanner::PostDriveList, &window);
  while (scanner.ProbeCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  scanner.SetStop(true);
  scanner.StopDriveScan();
  // A full scan makes 32 probes (16 table entries, write and read, per drive).
  EXPECT_LE(scanner.ProbeCount(), 2);
  EXPECT_EQ(window.Count(kMsgDriveListReady), 1u);
}

TEST_F(DriveScannerTest, BusAddressScanFindsDrivesByAddress) {
  m_backend->AddDrive("first");
  m_backend->AddDrive("second");
  DriveScanner scanner;
  platform::MessageQueueWindow window;
  const DriveArray drives = Scan(scanner, window, 1);
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[1].InterfaceKind, 1);
  EXPECT_EQ(drives[1].Address[2], 1);
  EXPECT_EQ(drives[1].DeviceName, "");
}

}  // namespace
