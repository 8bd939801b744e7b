#pragma once
// "CDDB Setup" (page 5 of Preferences): the CDDB server, its port and CGI script, the user's
// e-mail address and the proxy (its fields enabled by "Use Proxy Server"); "Get Server List"
// picks a server from the list the configured server offers.
#include <QWidget>

#include <string>

#include "cd/CddbClient.h"
#include "ui/Dialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace cdgui {

inline constexpr unsigned IDD_CDDB_SERVERLIST = 863;
inline constexpr unsigned IDC_CDDB_SERVERS = 1448;

// "Find FreeCDDB Servers": the servers the configured server lists, fetched off the GUI thread.
class CCDDBServerListDlg : public ui::CDialog {
  Q_OBJECT
 public:
  explicit CCDDBServerListDlg(QWidget* parent = nullptr);
  cd::CddbServerEntry m_chosen;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::vector<cd::CddbServerEntry> m_servers;
};

class CCDDBPref : public QWidget {
  Q_OBJECT
 public:
  explicit CCDDBPref(QWidget* parent = nullptr);
  // OK of the sheet: the seven values into section "CDDB".
  void Apply();
  void OnGetServerList();

  QLineEdit* m_server;       // 3576
  QSpinBox* m_port;          // 3574
  QLineEdit* m_cgi;          // 3575
  QLineEdit* m_email;        // 3572
  QCheckBox* m_useProxy;     // 3571
  QLineEdit* m_proxyServer;  // 1670
  QSpinBox* m_proxyPort;     // 3573
  QPushButton* m_getList;    // 3570

 signals:
  void Modified();

 private:
  void EnableProxy();
};

}  // namespace cdgui
