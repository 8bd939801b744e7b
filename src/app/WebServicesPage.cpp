/*
 * Builds a preferences page of service addresses and writes them back to the stored settings. The
 * constructor creates the fields first and then fills them from a fresh load. Applying checks
 * every address before it changes a setting, so one bad address means nothing is saved. Both a
 * refused address and a failed write show a message and return false.
 */
#include "app/WebServicesPage.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "library/ServiceSettings.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

namespace app {

namespace {

bool IsWebAddress(const std::string& text) {
  const std::string lower = platform::ToLowerAscii(text);
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

}  // namespace

CWebServicesPage::CWebServicesPage(QWidget* parent) : CPreferencePage(parent) {
  setObjectName("WebServicesPage");
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(
      "The program asks no web service until you give its address here. Leave an address empty to keep that "
      "service off.",
      this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  auto* form = new QFormLayout;
  auto field = [this, form](const char* name, const char* label) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    // Wide enough for about 48 average characters in the field's own font, so the width follows
    // the font size.
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 48);
    form->addRow(label, edit);
    return edit;
  };
  m_identifyUrl = field("IdentifyURL", "Track identification address");
  m_identifyKey = field("IdentifyKey", "Track identification key");
  // The key is a secret: not shown, and kept in a file only the user may read.
  m_identifyKey->setEchoMode(QLineEdit::Password);
  m_recordingSearchUrl = field("RecordingSearchURL", "Recording search address");
  m_versionCheckUrl = field("VersionCheckURL", "Version check address");
  m_downloadPage = field("DownloadPage", "Download page");
  layout->addLayout(form);
  layout->addStretch(1);

  const library::ServiceSettings settings = library::ServiceSettings::Load();
  m_identifyUrl->setText(QString::fromStdString(settings.IdentifyUrl));
  m_identifyKey->setText(QString::fromStdString(settings.IdentifyKey));
  m_recordingSearchUrl->setText(QString::fromStdString(settings.RecordingSearchUrl));
  m_versionCheckUrl->setText(QString::fromStdString(settings.VersionCheckUrl));
  m_downloadPage->setText(QString::fromStdString(settings.DownloadPage));
}

bool CWebServicesPage::OnApply() {
  // Starts from what is stored now, so a setting without a field on this page goes into Save as it
  // was loaded.
  library::ServiceSettings settings = library::ServiceSettings::Load();
  // The key is left out because it is not an address and takes free text.
  for (QLineEdit* edit : {m_identifyUrl, m_recordingSearchUrl, m_versionCheckUrl, m_downloadPage}) {
    const std::string text = edit->text().trimmed().toStdString();
    // An empty address passes, as that is how a service is turned off. The text is trimmed first,
    // so blanks alone count as empty.
    if (text.empty() || IsWebAddress(text)) continue;
    platform::MessageBox("\"" + text + "\" is not a web address: it must begin with https:// or http://.", {},
                         platform::MB_OK | platform::MB_ICONEXCLAMATION);
    edit->setFocus();
    // Stops at the first bad address; the user's text stays in the field for correction.
    return false;
  }
  // Trimmed the same way as in the check above, so the stored address is exactly the text that
  // passed.
  settings.IdentifyUrl = m_identifyUrl->text().trimmed().toStdString();
  settings.IdentifyKey = m_identifyKey->text().trimmed().toStdString();
  settings.RecordingSearchUrl = m_recordingSearchUrl->text().trimmed().toStdString();
  settings.VersionCheckUrl = m_versionCheckUrl->text().trimmed().toStdString();
  settings.DownloadPage = m_downloadPage->text().trimmed().toStdString();
  if (!settings.Save()) {
    platform::MessageBox("The web service settings could not be written.", {},
                         platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

}  // namespace app
