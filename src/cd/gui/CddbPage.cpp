/*
 * Edits the CDDB connection settings and lets the user pick a server from a downloaded list. The
 * page loads the stored settings into its fields, emits Modified on changes and writes them back
 * only in Apply. Its list button runs the modal dialog, which fetches the servers on a second
 * thread, and copies the chosen entry into the fields. That download uses the saved settings, so
 * edits not yet applied do not affect it.
 */
#include "cd/gui/CddbPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <chrono>
#include <future>

#include "cd/CddbSettings.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "platform/WinTypes.h"
#include "resources/StringTable.h"

namespace cdgui {

// ---------------------------------------------------------------- server list

CCDDBServerListDlg::CCDDBServerListDlg(QWidget* parent) : ui::CDialog(IDD_CDDB_SERVERLIST, parent) {
  setWindowTitle("Find FreeCDDB Servers");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddStatic(ui::IDC_STATIC, "Available FreeCDDB servers:"));
  QListWidget* list = AddListBox(IDC_CDDB_SERVERS);
  list->setMinimumSize(420, 200);
  layout->addWidget(list);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDOK, "OK"));
  buttons->addWidget(AddButton(platform::IDCANCEL, "Cancel"));
  layout->addLayout(buttons);
}

bool CCDDBServerListDlg::OnInitDialog() {
  ui::CDialog::OnInitDialog();
  // The server answers over the network: the window stays painted while it does.
  const cd::CddbSettings settings = cd::CddbSettings::Load(cd::CddbDefaults::Page);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The worker gets its own copy of the settings and returns its result by value, so it touches no
  // widget; the list is filled on this thread afterwards. The loop below checks every 20 ms and
  // pumps messages in between.
  auto answer = std::async(std::launch::async, [settings] {
    // The stored server with its port, script and proxy: the list comes from where lookups go.
    cd::CddbClient client;
    cd::ConfigureCddbClient(client, settings);
    std::vector<cd::CddbServerEntry> servers;
    const int result = client.CDDBGetServerList(servers);
    return std::make_pair(result, servers);
  });
  while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) platform::PumpMessages();
  // The cursor is restored before get(), which rethrows anything thrown in the worker, and before
  // the message box can appear.
  QApplication::restoreOverrideCursor();
  auto [result, servers] = answer.get();
  if (result != cd::kCddbOk) {
    platform::AfxMessageBox(IDS_CDDB_NO_SERVER_LIST);
    // Queued, so the dialog is ended from the event loop after OnInitDialog has returned, not in
    // the middle of its own setup.
    QMetaObject::invokeMethod(this, [this] { EndDialog(platform::IDCANCEL); }, Qt::QueuedConnection);
    return true;
  }
  m_servers = std::move(servers);
  QListWidget* list = GetDlgItemAs<QListWidget>(IDC_CDDB_SERVERS);
  // Rows are added in the order of m_servers, so a row number is also an index into it; OnOK
  // relies on this, and sorting the list would break it.
  for (const cd::CddbServerEntry& entry : m_servers) list->addItem(QString::fromStdString(cd::FormatCddbServerRow(entry)));
  return true;
}

void CCDDBServerListDlg::OnOK() {
  // The chosen server is the highlighted row. The current row alone is not a choice: the list
  // makes its first row current when it takes the focus, before the user has picked anything.
  QListWidget* list = GetDlgItemAs<QListWidget>(IDC_CDDB_SERVERS);
  const QList<QListWidgetItem*> picked = list->selectedItems();
  const int row = picked.isEmpty() ? -1 : list->row(picked.front());
  // With no selection row is -1 and is refused; with five servers, rows 0 to 4 pass. Returning
  // without the base OnOK keeps the dialog open for another try.
  if (row < 0 || row >= static_cast<int>(m_servers.size())) {
    platform::AfxMessageBox(IDS_CDDB_SELECT_SERVER, platform::MB_ICONEXCLAMATION);
    return;
  }
  m_chosen = m_servers[static_cast<size_t>(row)];
  ui::CDialog::OnOK();
}

// ---------------------------------------------------------------- the page

CCDDBPref::CCDDBPref(QWidget* parent) : QWidget(parent) {
  auto* form = new QFormLayout(this);
  m_server = new QLineEdit(this);
  m_port = new QSpinBox(this);
  m_port->setRange(1, 65535);
  m_cgi = new QLineEdit(this);
  m_email = new QLineEdit(this);
  m_useProxy = new QCheckBox("Use Proxy Server", this);
  m_proxyServer = new QLineEdit(this);
  m_proxyPort = new QSpinBox(this);
  m_proxyPort->setRange(1, 65535);
  m_getList = new QPushButton("Get Server List", this);
  form->addRow("CDDB Server:", m_server);
  form->addRow("Server Port:", m_port);
  form->addRow("CGI Script:", m_cgi);
  form->addRow("", m_getList);
  form->addRow("Your E-mail:", m_email);
  form->addRow("", m_useProxy);
  form->addRow("Proxy Server:", m_proxyServer);
  form->addRow("Proxy Port:", m_proxyPort);

  // The fields are filled before any signal is connected, so loading the stored values does not
  // emit Modified.
  const cd::CddbSettings s = cd::CddbSettings::Load(cd::CddbDefaults::Page);
  m_server->setText(QString::fromStdString(s.Server));
  m_port->setValue(s.ServerPort);
  m_cgi->setText(QString::fromStdString(s.CgiScript));
  m_email->setText(QString::fromStdString(s.UserEmail));
  m_useProxy->setChecked(s.UseProxy != 0);
  m_proxyServer->setText(QString::fromStdString(s.ProxyServer));
  m_proxyPort->setValue(s.ProxyPort);
  EnableProxy();

  connect(m_useProxy, &QCheckBox::toggled, this, [this] {
    EnableProxy();
    emit Modified();
  });
  // textEdited fires for typing but not for setText, so code that fills these fields must emit
  // Modified itself, as OnGetServerList does.
  for (QLineEdit* edit : {m_server, m_cgi, m_email, m_proxyServer})
    connect(edit, &QLineEdit::textEdited, this, &CCDDBPref::Modified);
  // Unlike textEdited, valueChanged also fires when setValue changes the number, so a server
  // picked with a different port emits Modified here as well.
  for (QSpinBox* box : {m_port, m_proxyPort}) connect(box, &QSpinBox::valueChanged, this, &CCDDBPref::Modified);
  connect(m_getList, &QPushButton::clicked, this, [this] { OnGetServerList(); });
}

void CCDDBPref::EnableProxy() {
  m_proxyServer->setEnabled(m_useProxy->isChecked());
  m_proxyPort->setEnabled(m_useProxy->isChecked());
}

// Cancelling, or a failed download, leaves the fields untouched. A chosen server replaces name,
// port and script together, and is stored only once Apply runs.
void CCDDBPref::OnGetServerList() {
  CCDDBServerListDlg dialog(this);
  if (dialog.DoModal() != platform::IDOK) return;
  m_server->setText(QString::fromStdString(dialog.m_chosen.Server));
  m_port->setValue(dialog.m_chosen.Port);
  m_cgi->setText(QString::fromStdString(dialog.m_chosen.CgiPath));
  emit Modified();
}

// The proxy name and port are saved even when the proxy is switched off, since disabled fields
// keep their contents; ticking the box later brings them back.
void CCDDBPref::Apply() {
  cd::CddbSettings s;
  s.Server = m_server->text().toStdString();
  s.ServerPort = m_port->value();
  s.CgiScript = m_cgi->text().toStdString();
  s.UserEmail = m_email->text().toStdString();
  s.UseProxy = m_useProxy->isChecked() ? 1 : 0;
  s.ProxyServer = m_proxyServer->text().toStdString();
  s.ProxyPort = m_proxyPort->value();
  s.Save();
}

}  // namespace cdgui
