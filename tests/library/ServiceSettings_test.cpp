/*
 * Saves service settings, loads them again and compares them, looking at the files on disk in
 * between. Most values travel through the profile, while the identification key has a file of its
 * own whose existence and mode are checked.
 */
#include "library/ServiceSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Profile.h"
#include "support/Fixtures.h"

using library::ServiceSettings;

class ServiceSettingsTest : public vxtest::VxTest {};

TEST_F(ServiceSettingsTest, NothingIsConfiguredByDefault) {
  auto s = ServiceSettings::Load();
  EXPECT_FALSE(s.IdentifyConfigured());
  EXPECT_FALSE(s.VersionCheckConfigured());
  EXPECT_TRUE(s.RecordingSearchUrl.empty());
  EXPECT_TRUE(s.DownloadPage.empty());
  EXPECT_EQ(s.MakeHttpOptions().connectTimeoutMs, 10000);
  EXPECT_EQ(s.MakeHttpOptions().totalTimeoutMs, 30000);
}

TEST_F(ServiceSettingsTest, TheKeyIsKeptOutOfTheProfileInAFileOnlyTheUserReads) {
  ServiceSettings s;
  s.IdentifyUrl = "https://id.example/api/v4/song/identify";
  s.VersionCheckUrl = "https://www.example/cgi-local/VXVersionChek.php";
  s.IdentifyKey = "SECRETKEY12345678";
  s.TotalTimeoutSec = 5000;  // clamped on use and on reading back
  ASSERT_TRUE(s.Save());

  // Searching for just the beginning of the key would also find a shortened copy.
  EXPECT_EQ(vxtest::ReadBytes(platform::GetProfileFile()).find("SECRETKEY"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(ServiceSettings::KeyFile().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto back = ServiceSettings::Load();
  EXPECT_EQ(back.IdentifyKey, "SECRETKEY12345678");
  EXPECT_EQ(back.IdentifyUrl, s.IdentifyUrl);
  EXPECT_TRUE(back.IdentifyConfigured());
  EXPECT_TRUE(back.VersionCheckConfigured());
  EXPECT_EQ(back.TotalTimeoutSec, 600);

  // Saving an empty key deletes its file; the stored address alone doesn't make identification
  // configured.
  back.IdentifyKey.clear();
  ASSERT_TRUE(back.Save());
  EXPECT_FALSE(std::filesystem::exists(ServiceSettings::KeyFile()));
  EXPECT_FALSE(ServiceSettings::Load().IdentifyConfigured());
}
