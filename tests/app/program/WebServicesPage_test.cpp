// The addresses of the web services, set where the messages of the services say: on the Web
// Services page of Edit > Preferences.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/Preferences.h"
#include "app/WebServicesPage.h"
#include "library/ServiceSettings.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace {

using namespace vxtest;

// Drives the preferences sheet through one modal visit: a handler armed beforehand enters an
// address without a scheme, presses OK and records the refusal, then enters full addresses and
// presses OK again. The test body afterwards checks what the handler recorded and what the
// settings load back. The fixture adds nothing of its own; the program and the message box record
// come from its base.
class WebServicesPageTest : public AudioAppTest {};

TEST_F(WebServicesPageTest, TheServiceAddressesAreSetOnTheirPreferencesPage) {
  StartProgramAsUsersDo(m_app);
  for (unsigned id : {IDS_VERSION_CHECK_NOT_CONFIGURED, IDS_IDENTIFY_NOT_CONFIGURED})
    EXPECT_NE(platform::LoadString(id).find("Web Services page of Edit > Preferences"), std::string::npos);

  std::string refusal;
  bool stayedOpen = false;
  // Must exist before the command is triggered, since the handler runs while the sheet is open; it
  // captures the locals above by reference to carry its findings out.
  ModalAnswer sheet(ModalAnswer::Of<app::CPreferencesSheet>(), [&](QWidget* w) {
    auto* prefs = qobject_cast<app::CPreferencesSheet*>(w);
    EXPECT_EQ(prefs->Tabs()->tabText(app::kWebServicesPage), "Web Services");
    prefs->Tabs()->setCurrentIndex(app::kWebServicesPage);
    auto* page = prefs->findChild<app::CWebServicesPage*>();
    QPushButton* ok = prefs->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // Not a web address: refused, the sheet stays.
    page->m_versionCheckUrl->setText("updates.example/check");
    ok->click();
    // Read before the second OK, so that both values describe the refused attempt alone.
    refusal = m_boxes.LastText();
    stayedOpen = prefs->isVisible();
    page->m_versionCheckUrl->setText("https://updates.example/check");
    page->m_identifyUrl->setText("https://id.example/identify");
    page->m_identifyKey->setText("secret");
    ok->click();
  });
  Trigger(ID_EDIT_PREFERENCES);
  // Without this, a sheet that never opened would show up only as an empty refusal below.
  ASSERT_TRUE(sheet.Answered());
  EXPECT_EQ(refusal, "\"updates.example/check\" is not a web address: it must begin with https:// or http://.");
  EXPECT_TRUE(stayedOpen);
  const library::ServiceSettings settings = library::ServiceSettings::Load();
  EXPECT_EQ(settings.VersionCheckUrl, "https://updates.example/check");
  EXPECT_EQ(settings.IdentifyUrl, "https://id.example/identify");
  EXPECT_EQ(settings.IdentifyKey, "secret");
  EXPECT_TRUE(settings.IdentifyConfigured());
  // Nothing was typed for this address, so saving the page must leave it empty.
  EXPECT_EQ(settings.RecordingSearchUrl, "");
}

}  // namespace
