// The CDDB page: the seven values read and written, the proxy fields following their check box,
// and "Get Server List" from a loopback CDDB server (and its error from a closed port).
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "cd/CddbSettings.h"
#include "cd/gui/CddbPage.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "support/LoopbackCddbServer.h"
#include "ui/UiTestSupport.h"

namespace {

using cdgui::CCDDBPref;
using cdgui::CCDDBServerListDlg;

class CddbPageTest : public vxtest::UiTest {};

// Answers the server list dialog once it is up: chooses `row` (-1: none) and presses OK.
void AnswerServerList(int row, QStringList* rows) {
  auto* timer = new QTimer(QApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [timer, row, rows] {
    auto* dialog = qobject_cast<CCDDBServerListDlg*>(QApplication::activeModalWidget());
    if (!dialog) return;
    timer->stop();
    timer->deleteLater();
    QListWidget* list = dialog->GetDlgItemAs<QListWidget>(cdgui::IDC_CDDB_SERVERS);
    for (int i = 0; i < list->count(); ++i) rows->push_back(list->item(i)->text());
    // What the list does when it takes the focus: a current row that nobody chose.
    list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    dialog->SendCommand(platform::IDOK);  // without a choice: message 235, the dialog stays
    if (row >= 0) {
      list->setCurrentRow(row);
      dialog->SendCommand(platform::IDOK);
    } else {
      dialog->SendCommand(platform::IDCANCEL);
    }
  });
  timer->start(10);
}

TEST_F(CddbPageTest, ValuesProxyFieldsAndTheServerList) {
  vxtest::LoopbackCddbServer server;
  ASSERT_TRUE(server.Ok());
  server.SetSites({"gnudb.gnudb.org http 80 /~cddb/cddb.cgi N000.00 W000.00 Main",
                   "mirror.example.org http 8080 /cgi-bin/cddb.cgi N001.00 E002.00 Mirror"});
  cd::CddbSettings stored = cd::CddbSettings::Defaults(cd::CddbDefaults::Page);
  stored.Server = vxtest::LoopbackCddbServer::kHost;
  stored.ServerPort = server.Port();
  stored.UseProxy = 0;
  ASSERT_TRUE(stored.Save());

  CCDDBPref page;
  EXPECT_EQ(page.m_server->text().toStdString(), stored.Server);
  EXPECT_EQ(page.m_port->value(), server.Port());
  EXPECT_FALSE(page.m_proxyServer->isEnabled());
  page.m_useProxy->setChecked(true);
  EXPECT_TRUE(page.m_proxyServer->isEnabled());
  EXPECT_TRUE(page.m_proxyPort->isEnabled());
  page.m_useProxy->setChecked(false);

  QStringList rows;
  AnswerServerList(1, &rows);
  page.m_getList->click();
  EXPECT_EQ(rows, (QStringList{"gnudb.gnudb.org:  Port:80   CGI:/~cddb/cddb.cgi",
                               "mirror.example.org:  Port:8080   CGI:/cgi-bin/cddb.cgi"}));
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_CDDB_SELECT_SERVER));
  EXPECT_EQ(page.m_server->text(), "mirror.example.org");
  EXPECT_EQ(page.m_port->value(), 8080);
  EXPECT_EQ(page.m_cgi->text(), "/cgi-bin/cddb.cgi");

  page.m_email->setText("examiner@example.org");
  page.Apply();
  const cd::CddbSettings saved = cd::CddbSettings::Load(cd::CddbDefaults::Page);
  EXPECT_EQ(saved.Server, "mirror.example.org");
  EXPECT_EQ(saved.ServerPort, 8080);
  EXPECT_EQ(saved.CgiScript, "/cgi-bin/cddb.cgi");
  EXPECT_EQ(saved.UserEmail, "examiner@example.org");
  EXPECT_EQ(saved.UseProxy, 0);
}

TEST_F(CddbPageTest, AClosedPortSaysTheListCouldNotBeHad) {
  uint16_t closed = 0;
  {
    vxtest::LoopbackCddbServer gone;
    closed = gone.Port();
  }
  cd::CddbSettings stored = cd::CddbSettings::Defaults(cd::CddbDefaults::Page);
  stored.Server = vxtest::LoopbackCddbServer::kHost;
  stored.ServerPort = closed;
  stored.UseProxy = 0;
  ASSERT_TRUE(stored.Save());
  CCDDBServerListDlg dialog;
  EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_CDDB_NO_SERVER_LIST));
}

}  // namespace
