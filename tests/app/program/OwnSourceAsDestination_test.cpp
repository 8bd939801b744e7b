// Classic Edit, in the program as it starts: File > Open Destination does not take the window's own
// source file. A destination is written into by every run and edit of the lower pane, so the source
// would change in place; and Make Destination the Source would have nothing to do, enabled. The
// user is told, the window keeps no destination, and the destination commands stay greyed. Another
// file opens as the destination as before, and Make Destination the Source then opens it.
#include <QAction>

#include <filesystem>
#include <string>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "document/VexorDoc.h"
#include "platform/Paths.h"
#include "resources/ResourceIds.h"
#include "support/FrameworkTestUtil.h"
#include "views/VexorView.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

class OwnSourceAsDestinationTest : public AudioAppTest {
 protected:
  FileDialogRecorder m_files;
};

TEST_F(OwnSourceAsDestinationTest, OpenDestinationRefusesTheWindowsOwnSource) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  const std::string take = NoiseTake(m_temp / "take.wav", 1.0, 22050, 59);
  ASSERT_EQ(m_app->OpenWaveFile(take), 0);
  Settle();
  EXPECT_FALSE(UpdatedAction(ID_FILE_MAKEDESTINATIONTHESOURCE)->isEnabled()) << "no destination yet";

  const size_t boxes = m_boxes.Count();
  m_files.Answer(take);
  Trigger(ID_FILE_OPENDESTINATION);
  ASSERT_EQ(m_boxes.Count(), boxes + 1) << "the user is told why";
  EXPECT_EQ(m_boxes.LastText(), CVexorDoc::kSourceAsDestinationText);
  EXPECT_EQ(Doc().m_strDestPath, "");
  auto* view = dynamic_cast<CVexorView*>(Frame()->ActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetDestinationPath(), "");
  for (unsigned id : {ID_FILE_MAKEDESTINATIONTHESOURCE, ID_FILE_CLOSEDESTINATION})
    EXPECT_FALSE(UpdatedAction(id)->isEnabled()) << id;

  // Another file is a destination: Make Destination the Source opens it in a window of its own.
  const std::string other = NoiseTake(m_temp / "other.wav", 1.0, 22050, 60);
  m_files.Answer(other);
  Trigger(ID_FILE_OPENDESTINATION);
  EXPECT_EQ(m_boxes.Count(), boxes + 1);
  ASSERT_TRUE(platform::SamePath(Doc().m_strDestPath, other));
  Trigger(ID_FILE_MAKEDESTINATIONTHESOURCE);
  EXPECT_EQ(Frame()->Children().size(), 2u);
  EXPECT_TRUE(platform::SamePath(Doc().GetPathName(), other)) << "the destination is the active window's source";
}

}  // namespace
