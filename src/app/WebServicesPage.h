#pragma once
// The "Web Services" page of the Preferences: the addresses of the track identification service,
// its recording search and the version check, the page offered for downloads, and the
// identification key. Nothing is built in; an empty address leaves its service off.
#include "app/Preferences.h"

class QLineEdit;

namespace app {

using resources::kWebServicesPage;

class CWebServicesPage : public CPreferencePage {
  Q_OBJECT
 public:
  explicit CWebServicesPage(QWidget* parent = nullptr);
  // Refuses (with a message, the field focused) an address that is not an http or https address.
  bool OnApply() override;

  QLineEdit* m_identifyUrl;
  QLineEdit* m_identifyKey;
  QLineEdit* m_recordingSearchUrl;
  QLineEdit* m_versionCheckUrl;
  QLineEdit* m_downloadPage;
};

}  // namespace app
