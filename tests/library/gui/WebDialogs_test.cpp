// The identify and version-check dialogs against loopback servers: what they show, a closed
// port's error, a server that keeps them waiting while the window stays live, and links that open
// only web addresses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

#include "library/ServiceSettings.h"
#include "library/VersionCheck.h"
#include "library/gui/LibraryDialogs.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "support/Fixtures.h"
#include "GuiApp.h"
#include "support/LoopbackHttpServer.h"

using library::ServiceSettings;
using vxtest::HttpAnswer;
using vxtest::LoopbackHttpServer;

namespace {

using libguitest::App;

// Handles the Qt events now waiting and returns. The tests pass it to WaitUntil, so timers and
// posted events are still delivered while a test waits without an exec() loop of its own.
void Pump() { QApplication::processEvents(); }

// The text a multi-line box shows.
std::string Shown(const ui::CDialog& dialog, unsigned id) {
  // A missing box yields a readable text instead of a null dereference. That text also differs
  // from "", which a test expects from a box that exists but is still empty.
  auto* box = dialog.GetDlgItemAs<QPlainTextEdit>(id);
  return box ? box->toPlainText().toStdString() : "(no such box)";
}

// Records the addresses the desktop would open, per scheme.
class UrlSpy : public QObject {
  Q_OBJECT
 public:
  // Qt finds the handler method by its name, so "Open" must match a Q_INVOKABLE or slot that takes
  // a QUrl. Handlers are process-wide: while a spy lives, addresses with these schemes go to it
  // and not to the desktop.
  explicit UrlSpy(const std::vector<const char*>& schemes) : m_schemes(schemes) {
    for (const char* s : m_schemes) QDesktopServices::setUrlHandler(s, this, "Open");
  }
  // Gives the schemes back, so that later tests in the process do not inherit this spy's handlers.
  ~UrlSpy() override {
    for (const char* s : m_schemes) QDesktopServices::unsetUrlHandler(s);
  }
  Q_INVOKABLE void Open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
  std::vector<std::string> opened;

 private:
  // Only the pointers are kept, and the destructor reads them again, so the strings must outlive
  // the spy. String literals do.
  std::vector<const char*> m_schemes;
};

// Calls `act` with the first modal dialog of type T that opens (polled from the event loop).
template <class T>
void WhenModal(std::function<void(T*)> act, int left = vxtest::kHangLimitMs / 20) {
  // Each poll waits 20 ms and the default count is kHangLimitMs / 20, so polling lasts about
  // kHangLimitMs and then stops without a report; the caller's own wait has to notice that. After
  // a match the timer is not armed again, so act runs at most once. Whatever act captures by
  // reference must live as long as the polling may.
  QTimer::singleShot(20, [act, left] {
    if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget()); d && d->isVisible())
      act(d);
    else if (left > 0)
      WhenModal<T>(act, left - 1);
  });
}

class WebDialogTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    vxtest::VxTest::SetUp();
    App();
    libgui::InstallVersionCheckDialog();
  }
  // The override cursor serves as the sign that a request is still running. The wait comes before
  // the base class tears down, so a late answer does not arrive in the middle of it.
  void TearDown() override {
    // Nothing the dialogs started may outlive the test.
    EXPECT_TRUE(vxtest::WaitUntil([] { return QApplication::overrideCursor() == nullptr; }, Pump));
    vxtest::VxTest::TearDown();
  }
  // An ASSERT in a helper leaves only the helper, not the test that called it. It also needs a
  // void return type.
  static void SaveIdentifyService(const std::string& url, const std::string& search = {}) {
    ServiceSettings s;
    s.IdentifyUrl = url;
    s.RecordingSearchUrl = search;
    s.IdentifyKey = "ABCDEFGH123456789";
    // The total limit is far above the connect limit, so a server that accepts and then stays
    // silent holds the request open well past 2 seconds, which leaves time for the checks made
    // during the wait.
    s.ConnectTimeoutSec = 2;
    s.TotalTimeoutSec = 30;
    ASSERT_TRUE(s.Save());
  }
  static void SaveVersionService(const std::string& url) {
    ServiceSettings s;
    s.VersionCheckUrl = url;
    s.DownloadPage = "https://www.example.org/download/";
    s.ConnectTimeoutSec = 2;
    s.TotalTimeoutSec = 30;
    ASSERT_TRUE(s.Save());
  }
  // Presses Find Track and waits until the answer is shown.
  static void FindTrack(libgui::CTrackIdentify& dialog) {
    // The command returns before the answer is in. The wait relies on Busy() being true by then;
    // otherwise it would end at once and the checks would read the old contents.
    dialog.SendCommand(platform::IDOK);
    ASSERT_TRUE(vxtest::WaitUntil([&] { return !dialog.Busy(); }, Pump));
  }
};

// Compared letter for letter, spelling included, but only as a prefix: rfind(k953, 0) == 0 holds
// when the shown text starts with it, so further detail may follow.
const std::string k953 = "ERROR: Cannot get to the Song Indentify Server. Please try again later.";

}  // namespace

TEST_F(WebDialogTest, IdentifyShowsTheRecordingsOfTheIdentifiedSongOrTheServersError) {
  const std::string identified = R"({"response":{"songs":[{"title":"Blue Moon","artist_name":"Nina","id":"SO1"}]}})";
  const std::string recordings = "<metadata><recording-list count=\"1\"/></metadata>";
  // One server plays both services and tells them apart by path: the identify path gets the JSON
  // song, and every other path gets the XML recordings.
  LoopbackHttpServer server([&](const vxtest::HttpRequestRecord& r) {
    return r.path == "/api/v4/song/identify" ? HttpAnswer::Ok(identified, "application/json")
                                             : HttpAnswer::Ok(recordings, "application/xml");
  });
  ASSERT_TRUE(server.Ok());
  SaveIdentifyService(server.Url("/api/v4/song/identify"), server.Url("/"));
  libgui::CTrackIdentify dialog((m_temp / "take.wav").string());
  dialog.Create();
  FindTrack(dialog);
  // The box holds the body of the second answer unchanged, while title and artist come from the
  // first.
  EXPECT_EQ(Shown(dialog, libgui::CTrackIdentify::kResult), recordings);
  EXPECT_EQ(dialog.GetDlgItemText(libgui::CTrackIdentify::kTrackTitle), "Blue Moon");
  EXPECT_EQ(dialog.GetDlgItemText(libgui::CTrackIdentify::kArtistName), "Nina");
  EXPECT_TRUE(dialog.GetDlgItem(platform::IDOK)->isEnabled());
  const auto requests = server.Requests();
  // Fatal on purpose, because the lines below index both entries. Their order matters too: the
  // song is identified first, then its recordings are looked up.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[1].method, "GET");
  // The saved search address is just the server's root, so the ws/2/recording/ part is added by
  // the code under test.
  EXPECT_EQ(requests[1].path, "/ws/2/recording/");

  // A closed port: the error text, and no title.
  SaveIdentifyService("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()) +
                      "/api/v4/song/identify");
  // The same dialog is pressed again, so this also shows that an address saved after the dialog
  // was created is used, and that the earlier title and artist are replaced.
  FindTrack(dialog);
  EXPECT_EQ(Shown(dialog, libgui::CTrackIdentify::kResult).rfind(k953, 0), 0u) << Shown(dialog, libgui::CTrackIdentify::kResult);
  EXPECT_EQ(dialog.GetDlgItemText(libgui::CTrackIdentify::kTrackTitle), "Not Found");
  EXPECT_EQ(dialog.GetDlgItemText(libgui::CTrackIdentify::kArtistName), "Not Found");
  dialog.DestroyWindow();
}

TEST_F(WebDialogTest, ASilentIdentifyServerLeavesTheWindowLive) {
  LoopbackHttpServer server({HttpAnswer::NeverAnswer()});
  ASSERT_TRUE(server.Ok());
  SaveIdentifyService(server.Url("/api/v4/song/identify"));
  libgui::CTrackIdentify dialog((m_temp / "take.wav").string());
  dialog.Create();
  dialog.SendCommand(platform::IDOK);
  // The event loop runs while the server holds the request: the window waits under a wait cursor
  // with Find Track greyed, and a second press sends nothing.
  ASSERT_TRUE(vxtest::WaitUntil([&] { return server.RequestCount() == 1; }, Pump));
  // A zero timer fires only when events are processed, so its flag shows that the loop still
  // turns. The request has already reached the server, so the checks below run in the middle of
  // the wait.
  bool timerRan = false;
  QTimer::singleShot(0, [&] { timerRan = true; });
  ASSERT_TRUE(vxtest::WaitUntil([&] { return timerRan; }, Pump));
  EXPECT_TRUE(dialog.Busy());
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(dialog.GetDlgItem(platform::IDOK)->isEnabled());
  dialog.SendCommand(platform::IDOK);
  EXPECT_EQ(Shown(dialog, libgui::CTrackIdentify::kResult), "");
  // The server gives up: the window shows the error and is ready again.
  server.Stop();
  ASSERT_TRUE(vxtest::WaitUntil([&] { return !dialog.Busy(); }, Pump));
  // Still 1 after the dialog has finished, so the press made while it was busy sent no request.
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(Shown(dialog, libgui::CTrackIdentify::kResult).rfind(k953, 0), 0u);
  EXPECT_TRUE(dialog.GetDlgItem(platform::IDOK)->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  dialog.DestroyWindow();
}

TEST_F(WebDialogTest, IdentifyWithoutAServiceSaysSoAndSendsNothing) {
  libgui::CTrackIdentify dialog((m_temp / "take.wav").string());
  dialog.Create();
  // No identify address was saved in this test, so the button is already disabled once the dialog
  // is created, before any press.
  EXPECT_FALSE(dialog.GetDlgItem(platform::IDOK)->isEnabled());
  EXPECT_NE(Shown(dialog, libgui::CTrackIdentify::kResult).find("No track identification service"), std::string::npos);
  dialog.DestroyWindow();
}

TEST_F(WebDialogTest, TheVersionCheckShowsTheDialogTheBoxOrTheFailure) {
  LoopbackHttpServer server({HttpAnswer::Ok("11.1.0.0"), HttpAnswer::Ok("11.0.9.0")});
  ASSERT_TRUE(server.Ok());
  SaveVersionService(server.Url("/cgi-local/VXVersionChek.php"));
  std::string message, link;
  // Armed before the check starts, because the dialog is modal and must be read and closed from a
  // timer. The texts are copied out before IDOK closes it.
  WhenModal<libgui::CVersionCheckDlg>([&](libgui::CVersionCheckDlg* d) {
    message = Shown(*d, libgui::CVersionCheckDlg::kMessage);
    link = d->GetDlgItemAs<QLabel>(libgui::CVersionCheckDlg::kDownloadLink)->text().toStdString();
    d->SendCommand(platform::IDOK);
  });
  libgui::RunVersionCheck(nullptr);
  // The captured message doubles as the signal that the dialog was found and read.
  ASSERT_TRUE(vxtest::WaitUntil([&] { return !message.empty(); }, Pump));
  EXPECT_NE(message.find("The latest release is version: 11.1.0.0, you have version: 11.0.9.0"), std::string::npos);
  EXPECT_NE(message.find("NOT up to date"), std::string::npos);
  EXPECT_NE(link.find("href=\"https://www.example.org/download/\""), std::string::npos) << link;

  libgui::RunVersionCheck(nullptr);
  // The box count runs on through the whole test: 1 after the up-to-date answer, 2 after the
  // failed check below.
  ASSERT_TRUE(vxtest::WaitUntil([&] { return m_boxes.Count() == 1; }, Pump));
  EXPECT_NE(m_boxes.LastText().find("Your software is up to date!"), std::string::npos);

  SaveVersionService("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::ClosedPort()) + "/v");
  libgui::RunVersionCheck(nullptr);
  ASSERT_TRUE(vxtest::WaitUntil([&] { return m_boxes.Count() == 2; }, Pump));
  EXPECT_EQ(m_boxes.LastText(), library::kVersionCheckFailedText);
}

TEST_F(WebDialogTest, ASilentVersionServerLeavesTheWindowLive) {
  LoopbackHttpServer server({HttpAnswer::NeverAnswer()});
  ASSERT_TRUE(server.Ok());
  SaveVersionService(server.Url("/cgi-local/VXVersionChek.php"));
  libgui::RunVersionCheck(nullptr);
  ASSERT_TRUE(vxtest::WaitUntil([&] { return server.RequestCount() == 1; }, Pump));
  bool timerRan = false;
  QTimer::singleShot(0, [&] { timerRan = true; });
  ASSERT_TRUE(vxtest::WaitUntil([&] { return timerRan; }, Pump));
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  // While the answer is pending, nothing has been reported yet, neither success nor failure.
  EXPECT_EQ(m_boxes.Count(), 0u);
  // The server stops: the remaining attempts fail and the failure is told once.
  server.Stop();
  ASSERT_TRUE(vxtest::WaitUntil([&] { return m_boxes.Count() == 1; }, Pump));
  EXPECT_EQ(m_boxes.LastText(), library::kVersionCheckFailedText);
}

TEST_F(WebDialogTest, TheDownloadLinkOpensOnlyAWebAddress) {
  // The web flag drives every expectation for a page: whether the label is markup, and whether
  // activating it opens anything.
  struct Case {
    const char* page;
    bool web;
  };
  const Case cases[] = {
      {"https://www.example.org/download/", true},
      {"http://www.example.org/download/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://www.example.org/download/", false},
      {"", false},
  };
  // The refused schemes are registered as well, so an address opened by mistake is recorded and
  // fails the test instead of reaching the desktop.
  UrlSpy spy({"http", "https", "file", "javascript", "ftp"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // The spy is shared by all cases, so the previous case's address has to go first.
    spy.opened.clear();
    libgui::CVersionCheckDlg dialog("Your version is NOT up to date.", c.page);
    auto* link = dialog.GetDlgItemAs<QLabel>(libgui::CVersionCheckDlg::kDownloadLink);
    ASSERT_NE(link, nullptr);
    // A link is shown as one (markup), never as its source text.
    EXPECT_EQ(link->text().contains("<a href"), c.web) << link->text().toStdString();
    EXPECT_EQ(link->textFormat() == Qt::RichText, c.web);
    // Even an activation the label did not offer opens nothing but the web page.
    emit link->linkActivated(QString::fromUtf8(c.page));
    // Lets anything the activation queued run first, so that an empty list means nothing was
    // opened and not that it was still to come.
    Pump();
    // For the http page the list must hold exactly that one address, so opening it twice would
    // fail too. For the ftp page it must stay empty.
    EXPECT_EQ(spy.opened, c.web ? std::vector<std::string>{c.page} : std::vector<std::string>{});
  }
}

#include "WebDialogs_test.moc"
