// The transport's own meter update, run on a thread of its own as a sound device runs it, feeding
// the VU meter and the XY display while the GUI thread takes what arrives.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "ViewTestSupport.h"
#include "devices/Transport.h"
#include "support/Fixtures.h"
#include "ui/QtPlatform.h"
#include "ui/WinMessages.h"
#include "views/MeterFeedHub.h"
#include "views/VuMeterPane.h"
#include "views/XYDisplay.h"

namespace {

using namespace std::chrono_literals;

class TransportFeedTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    viewtest::EnsureApp();
    vxtest::VxTest::SetUp();
    ui::InstallQtPlatform();
    InstallMeterFeedHub();
  }
  void TearDown() override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ui::UninstallQtPlatform();
    vxtest::VxTest::TearDown();
  }
};

TEST_F(TransportFeedTest, DeviceThreadFeedsTheVuMeterAndTheXYDisplayThroughTheTransport) {
  views::CVuMeter vu;
  auto* xy = new views::CXYDisplay;
  xy->Create();
  xy->GetDlgItemAs<QComboBox>(views::CXYDisplay::kAveraging)->setCurrentIndex(2);
  xy->SendCommand(views::CXYDisplay::kAveraging, ui::CBN_SELCHANGE);

  // A 1 kHz tone with its third harmonic, the same on both channels, 16-bit stereo.
  CWaveBuffer buffer(4096, 4096);
  buffer.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16));
  std::vector<int16_t> block;
  int16_t peak = 0;
  for (int i = 0; i < 4096; ++i) {
    const double t = 2 * std::numbers::pi * 1000.0 * i / 44100.0;
    const auto v = static_cast<int16_t>(10000 * (std::sin(t) + 0.1 * std::sin(3 * t)));
    peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
    block.push_back(v);
    block.push_back(v);
  }
  CTransport transport;
  std::atomic<uint32_t> now{1000};
  transport.m_Tick = [&now] { return now.load(); };
  std::atomic<bool> done{false};
  std::thread device([&] {
    for (int i = 0; i < 40; ++i) {
      now += 100;  // one update per 100 ms of the device's clock
      transport.UpdateMeters(reinterpret_cast<const uint8_t*>(block.data()), &buffer,
                             static_cast<int64_t>(block.size() * sizeof(int16_t)));
      std::this_thread::sleep_for(2ms);
    }
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  device.join();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

  EXPECT_EQ(vu.Model().MaxLeft, peak * 256);
  EXPECT_EQ(vu.Model().MaxRight, peak * 256);
  EXPECT_EQ(vu.Model().LevelLeft, peak * 256);
  EXPECT_GE(xy->Model().AverageCount(), 1);
  EXPECT_EQ(xy->GetDlgItemText(views::CXYDisplay::kAngle), "45 deg");

  // The transport stops: the VU meter is reset and the XY average starts again.
  now += 100;
  transport.UpdateMeters(nullptr, nullptr, 0);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(vu.Model().MaxLeft, 0);
  EXPECT_EQ(xy->Model().AverageCount(), 0);
  xy->close();
}

}  // namespace
