/*
 * Tests the version check at three levels: the comparison of two version strings, the HTTP query
 * that turns a reply into a verdict and a message, and the command that shows the outcome to the
 * user. Replies come from a loopback server scripted by each test, which also keeps the requests
 * so that they can be examined afterwards. The query tests pass their settings in directly, while
 * the command takes no arguments and has to find them saved.
 */
#include "library/VersionCheck.h"

#include <gtest/gtest.h>

#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "support/Fixtures.h"
#include "support/LoopbackHttpServer.h"

using library::CompareVersions;
using library::QueryLatestVersion;
using library::ServiceSettings;
using library::VersionVerdict;
using vxtest::HttpAnswer;
using vxtest::LoopbackHttpServer;

namespace {

ServiceSettings Settings(const LoopbackHttpServer& server) {
  ServiceSettings s;
  s.VersionCheckUrl = server.Url("/cgi-local/VXVersionChek.php");
  s.DownloadPage = "https://www.example.org/download/";
  // Kept short because the silent-server case gets no reply at all and can only end by timing out.
  s.ConnectTimeoutSec = 2;
  s.TotalTimeoutSec = 1;
  return s;
}

}  // namespace

TEST(CompareVersions, ComparesFieldByField) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Fields compare as numbers, so 10 comes after 9, where a text comparison would put it first. A
  // missing field counts as zero, a trailing letter is compared without regard to case, and a
  // 20-digit field, too large for 64 bits, must still come out greater than 1.
  const Case cases[] = {
      {"1.0.10.0", "1.0.9.0", 1}, {"11.0.9.0", "11.0.10.0", -1}, {"11.0.9.0", "11.0.9.0", 0},
      {"11.0.9", "11.0.9.0", 0},  {"11.00.9.0", "11.0.9.0", 0},   {"12", "11.9.9.9", 1},
      {"11.0.9.0b", "11.0.9.0B", 0}, {"11.0.9.0a", "11.0.9.0b", -1}, {"99999999999999999999.0", "1.0", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, and the result has to be exactly 1, 0 or -1.
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
}

TEST(VersionCheck, SendsTheFourFieldsWithoutTheUserName) {
  // The line break after the version must not keep the reply from being accepted.
  LoopbackHttpServer server({HttpAnswer::Ok("11.0.9.0\r\n")});
  ASSERT_TRUE(server.Ok());
  auto result = QueryLatestVersion(Settings(server), "placeholder", "11.0.9.0");
  ASSERT_TRUE(result.Received);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/cgi-local/VXVersionChek.php");
  // UserName stays in the form with an empty value; the exact match also fixes the order of the
  // fields.
  EXPECT_EQ(requests[0].body, "UserName=&PgmType=VXFORENSICS&OldPgmVer=Vexor&UserEmail=placeholder");
}

TEST(VersionCheck, TellsTheVerdictOrFailsAfterThreeAttempts) {
  const std::string head = "The latest release is version: ";
  struct Case {
    const char* name;
    // Answers are used in order, one for each attempt.
    std::vector<HttpAnswer> script;
    bool received;
    int attempts;
    // Compared only when a reply was received, so its value in the failing rows has no effect.
    VersionVerdict verdict;
    // Empty means the text is not checked.
    std::string message;
  };
  const Case cases[] = {
      {"equal", {HttpAnswer::Ok("11.0.9.0")}, true, 1, VersionVerdict::UpToDate,
       head + "11.0.9.0, you have version: 11.0.9.0\r\n\r\nYour software is up to date!"},
      {"newer release", {HttpAnswer::Ok("11.1.0.0")}, true, 1, VersionVerdict::OutOfDate,
       head + "11.1.0.0, you have version: 11.0.9.0\r\nYour version is NOT up to date.\r\nPlease click the link "
              "below to visit the download section of our website."},
      {"11.0.10.0 is after 11.0.9.0", {HttpAnswer::Ok("11.0.10.0")}, true, 1, VersionVerdict::OutOfDate, ""},
      {"older release", {HttpAnswer::Ok("11.0.8.12")}, true, 1, VersionVerdict::Newer,
       head + "11.0.8.12, you have version: 11.0.9.0\r\nYour version appears to be newer than the latest released "
              "Version."},
      {"three ERROR replies in any case",
       {HttpAnswer::Ok("ERROR"), HttpAnswer::Ok("error: db down"), HttpAnswer::Ok("ErRoR")}, false, 3,
       VersionVerdict::OutOfDate, ""},
      {"two failures, then an answer",
       {HttpAnswer::CloseAtOnce(), HttpAnswer::Ok("Error"), HttpAnswer::Ok("11.0.9.0")}, true, 3,
       VersionVerdict::UpToDate, ""},
      {"pages that are no version", {HttpAnswer::Ok("<html>503</html>"), HttpAnswer::Ok(""), HttpAnswer::Status(500)},
       false, 3, VersionVerdict::OutOfDate, ""},
      {"silent server", {HttpAnswer::NeverAnswer()}, false, 3, VersionVerdict::OutOfDate, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server(c.script);
    ASSERT_TRUE(server.Ok());
    auto r = QueryLatestVersion(Settings(server), "placeholder", "11.0.9.0");
    EXPECT_EQ(r.Received, c.received);
    EXPECT_EQ(r.Attempts, c.attempts);
    // Counted on the server's side too, so a retry missing from Attempts would show.
    EXPECT_EQ(server.RequestCount(), static_cast<size_t>(c.attempts));
    if (c.received) {
      EXPECT_EQ(r.Verdict, c.verdict);
    }
    if (!c.message.empty()) {
      EXPECT_EQ(r.Message, c.message);
    }
  }
}

class VersionCommandTest : public vxtest::VxTest {};

TEST_F(VersionCommandTest, ShowsTheBoxTheDialogOrTheFailure) {
  std::vector<std::pair<std::string, std::string>> dialogs;
  auto previous = library::SetVersionDialogHandler(
      [&](const std::string& message, const std::string& page) { dialogs.emplace_back(message, page); });

  library::RunVersionCheckCommand();  // nothing configured yet: nothing is sent
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_VERSION_CHECK_NOT_CONFIGURED));

  // Five answers serve three runs: one each for the first two, then three ERROR replies to use up
  // the attempts of the last.
  LoopbackHttpServer server({HttpAnswer::Ok("11.0.9.0"), HttpAnswer::Ok("11.0.10.0"), HttpAnswer::Ok("ERROR"),
                             HttpAnswer::Ok("ERROR"), HttpAnswer::Ok("ERROR")});
  ASSERT_TRUE(server.Ok());
  // The command reads the saved settings, so this must come before the runs that should reach the
  // server.
  ASSERT_TRUE(Settings(server).Save());
  library::RunVersionCheckCommand();
  EXPECT_NE(m_boxes.LastText().find("Your software is up to date!"), std::string::npos);
  EXPECT_TRUE(dialogs.empty());

  library::RunVersionCheckCommand();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_NE(dialogs[0].first.find("11.0.10.0, you have version: 11.0.9.0"), std::string::npos);
  EXPECT_EQ(dialogs[0].second, "https://www.example.org/download/");

  // Counted just before the failing run, so the check holds whatever the earlier runs showed.
  size_t boxes = m_boxes.Count();
  library::RunVersionCheckCommand();
  EXPECT_EQ(m_boxes.Count(), boxes + 1);
  EXPECT_EQ(m_boxes.LastText(), library::kVersionCheckFailedText);
  EXPECT_EQ(dialogs.size(), 1u);
  for (const auto& r : server.Requests()) EXPECT_EQ(vxtest::FormValue(r.body, "UserName"), "");
  // The handler refers to the local dialogs vector, so it must not stay installed after the test
  // returns.
  library::SetVersionDialogHandler(previous);
}
