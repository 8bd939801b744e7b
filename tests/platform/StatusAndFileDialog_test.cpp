/*
 * Checks that progress reports, status texts and file name requests work with no window present.
 * Each test creates a recorder from the fixtures first, makes calls through the free functions in
 * platform, then reads back what the recorder noted. An installed service or handler receives the
 * calls in place of the recorder. A test that installs one removes it again before it ends,
 * because the next calls would still go to it.
 */
#include <gtest/gtest.h>

#include "platform/FileDialog.h"
#include "platform/Status.h"
#include "support/Fixtures.h"

namespace {

TEST(StatusService, HeadlessRecorderKeepsEveryCallInOrder) {
  vxtest::StatusRecorder status;
  platform::BeginWaitCursor();
  platform::BeginStatusProgress(0, 1000);
  platform::UpdateStatusProgress(250);
  platform::ShowStatusText("Please Wait...");
  platform::SetProgressPos(40);
  platform::EndBusy();
  platform::EndWaitCursor();
  auto e = status.Events();
  // Stops the test on a wrong count, since the indexed reads below would run past the end.
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(e[1].call, platform::StatusCall::BeginProgress);
  EXPECT_EQ(e[1].upper, 1000);
  EXPECT_EQ(e[2].value, 250);
  EXPECT_EQ(e[3].text, "Please Wait...");
  EXPECT_EQ(e[4].value, 40);
  EXPECT_EQ(status.Events(platform::StatusCall::EndBusy).size(), 1u);
}

TEST(StatusService, InstalledServiceReplacesTheRecorderUntilRemoved) {
  vxtest::StatusRecorder status;
  struct Counting : platform::IStatusService {
    int updates = 0;
    void BeginStatusProgress(int64_t, int64_t) override {}
    void UpdateStatusProgress(int64_t) override { ++updates; }
    void ShowStatusText(const std::string&) override {}
    void EndBusy() override {}
    void SetProgressPos(int) override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
  } service;
  EXPECT_EQ(platform::SetStatusService(&service), nullptr);
  platform::UpdateStatusProgress(1);
  // The setter returns the previous service. Removal has to happen here, as the service is a local
  // object and the pointer would outlive it.
  EXPECT_EQ(platform::SetStatusService(nullptr), &service);
  platform::UpdateStatusProgress(2);
  EXPECT_EQ(service.updates, 1);
  // Update 1 went to the service alone, so the recorder holds just update 2.
  ASSERT_EQ(status.Events().size(), 1u);
  EXPECT_EQ(status.Events()[0].value, 2);
}

TEST(FileDialogRequest, HeadlessResponderAnswersFromQueueThenCancels) {
  vxtest::FileDialogRecorder dialogs;
  dialogs.Answer("/tmp/chosen.wav");
  // A queued nullopt is a cancel. The third request below finds the queue empty and gets the same
  // answer.
  dialogs.Answer(std::nullopt);
  platform::FileDialogRequest request;
  request.filter = "Wave File (*.wav)|*.wav|All files (*.*)|*.*||";
  request.defaultExtension = "wav";
  request.initialName = "/data/take.wav";
  EXPECT_EQ(platform::RequestFileName(request), std::optional<std::string>("/tmp/chosen.wav"));
  EXPECT_EQ(platform::RequestFileName(request), std::nullopt);
  EXPECT_EQ(platform::RequestFileName(request), std::nullopt);
  auto shown = dialogs.Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].initialName, "/data/take.wav");
  EXPECT_EQ(shown[0].defaultExtension, "wav");
}

TEST(FileDialogRequest, InstalledHandlerIsAskedInstead) {
  vxtest::FileDialogRecorder dialogs;
  platform::SetFileDialogHandler(
      [](const platform::FileDialogRequest& r) { return std::optional<std::string>(r.initialName + ".new"); });
  platform::FileDialogRequest request;
  request.initialName = "a";
  EXPECT_EQ(platform::RequestFileName(request), std::optional<std::string>("a.new"));
  platform::SetFileDialogHandler({});
  EXPECT_TRUE(dialogs.Shown().empty());
}

}  // namespace
