// The VST editor window and the plug-in list, offscreen over the test plug-ins; the editor's
// embedding in a real X server (Xvfb) in a child run of this program on the xcb platform.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/framework/FilterChain.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/VstAbi.h"
#include "filters/framework/VstHost.h"
#include "filters/framework/VstHostFilter.h"
#include "filters/framework/VstTestPlugins.h"
#include "filters/framework/gui/ChooseVst.h"
#include "filters/framework/gui/VstEffectWnd.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"

namespace {

using namespace vxtest;

QApplication* EnsureApp() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
  static int argc = 1;
  static char name[] = "test_filters_framework_gui";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

class VstWindowTest : public VxTest {
 protected:
  void SetUp() override {
    EnsureApp();
    VxTest::SetUp();
    // Banks are presets: they go to the test's own folder.
    GetGlobals().PresetPath = (m_temp / "Presets").string();
    RegisterVstHostFilter();
    RegisterVstWindows();
    InstallFilterDialogMaker();
  }
  void TearDown() override {
    for (int slot = 0; slot < kVstSlotCount; ++slot)
      if (CVSTEffectWnd* window = CVSTEffectWnd::SlotWindow(slot)) window->DestroyWindow();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    VxTest::TearDown();
  }
  // Opens slot `slot`'s window with the plug-in `stem` assigned to it.
  CVSTEffectWnd* OpenSlot(int slot, const std::string& stem) {
    platform::WriteProfileString(kVstSection, "VSTPath" + std::to_string(slot), TestPlugin(stem));
    OpenFilterDialogOfType(kFirstVstSlotType + slot);
    CVSTEffectWnd* window = CVSTEffectWnd::SlotWindow(slot);
    EXPECT_NE(window, nullptr);
    return window;
  }
  static std::vector<std::string> Texts(const QMenu* menu) {
    std::vector<std::string> texts;
    for (const QAction* a : menu->actions()) texts.push_back(a->text().toStdString());
    return texts;
  }
  FileDialogRecorder m_files;
};

TEST_F(VstWindowTest, SlotCommandOpensOneWindowPerSlotShowingThePlugin) {
  CVSTEffectWnd* window = OpenSlot(1, "gain");
  ASSERT_NE(window, nullptr);
  CVSTHostFilter* filter = window->VstFilter();
  ASSERT_NE(filter, nullptr);
  ASSERT_NE(filter->Plugin(), nullptr);
  EXPECT_EQ(filter->m_nFilterType, 76);
  EXPECT_EQ(window->SlotIndex(), 1);
  EXPECT_EQ(window->windowTitle().toStdString(), "Vexor Test Plug-in Program 0: Preset 0");
  // The slot command again raises the same window.
  OpenFilterDialogOfType(76);
  EXPECT_EQ(CVSTEffectWnd::SlotWindow(1), window);

  // The idle timer gives every loaded plug-in its idle calls.
  TestPluginProbe probe(TestPlugin("gain"));
  probe.Clear();
  auto idled = [&] {
    const auto ops = probe.Opcodes();
    for (size_t i = 1; i < ops.size(); ++i)
      if (ops[i - 1] == vst::effIdle && ops[i] == vst::effEditIdle) return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil(idled, [] { QApplication::processEvents(); }));

  // Closing clears the slot's pointer and unloads the plug-in with the filter.
  window->SendCommand(platform::IDCANCEL);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(CVSTEffectWnd::SlotWindow(1), nullptr);
  EXPECT_EQ(probe.Opcodes().back(), vst::effClose);
}

TEST_F(VstWindowTest, ProgramsMenuGroupsProgramsAndChoosingOneRetitles) {
  CVSTEffectWnd* window = OpenSlot(0, "gain");
  ASSERT_NE(window, nullptr);
  QMenu menu;
  window->BuildProgramMenu(&menu);
  ASSERT_EQ(Texts(&menu), (std::vector<std::string>{"Programs 0-15", "Programs 16-31", "Programs 32-39"}));
  const QMenu* first = menu.actions()[0]->menu();
  ASSERT_EQ(first->actions().size(), 16);
  EXPECT_EQ(first->actions()[3]->text().toStdString(), "3. Preset 3");
  EXPECT_EQ(first->actions()[5]->text().toStdString(), "5. Program 5") << "an unnamed program";
  EXPECT_TRUE(first->actions()[0]->isChecked());
  EXPECT_EQ(first->actions()[3]->data().toUInt(), CVSTEffectWnd::ID_FIRST_PROGRAM + 3);
  EXPECT_EQ(menu.actions()[2]->menu()->actions().size(), 8);

  window->OnProgram(CVSTEffectWnd::ID_FIRST_PROGRAM + 33);
  EXPECT_EQ(window->windowTitle().toStdString(), "Vexor Test Plug-in Program 33: Preset 33");
  QMenu again;
  window->BuildProgramMenu(&again);
  EXPECT_TRUE(again.actions()[2]->menu()->actions()[1]->isChecked());

  // One program: the menu stays empty.
  CVSTEffectWnd* single = OpenSlot(2, "chunk");
  ASSERT_NE(single, nullptr);
  QMenu none;
  single->BuildProgramMenu(&none);
  EXPECT_TRUE(none.actions().isEmpty());
}

TEST_F(VstWindowTest, KeysBecomeVstKeyCodes) {
  struct Case {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    int character, virtualKey, vstModifiers;
  };
  const Case cases[] = {
      {Qt::Key_A, Qt::ShiftModifier, 97, 0, 1},
      {Qt::Key_Left, Qt::NoModifier, 37, 11, 0},
      {Qt::Key_F1, Qt::NoModifier, 112, 0, 0},  // F1 is not in the table
      {Qt::Key_F2, Qt::ControlModifier | Qt::AltModifier, 113, 41, 10},
      {Qt::Key_5, Qt::KeypadModifier, 101, 29, 0},
      {Qt::Key_Space, Qt::NoModifier, 32, 7, 0},
      {Qt::Key_Shift, Qt::ShiftModifier, 16, 54, 1},
  };
  for (const Case& c : cases) {
    const auto code = CVSTEffectWnd::MakeKeyCode(CVSTEffectWnd::WindowsVirtualKey(c.qtKey, c.modifiers), c.modifiers);
    EXPECT_EQ(code.character, c.character) << c.qtKey;
    EXPECT_EQ(code.virtualKey, c.virtualKey) << c.qtKey;
    EXPECT_EQ(code.modifiers, c.vstModifiers) << c.qtKey;
  }

  // A key the plug-in does not take goes on to the window (Escape closes it); one it takes stays.
  CVSTEffectWnd* window = OpenSlot(3, "editor");
  ASSERT_NE(window, nullptr);
  TestPluginProbe probe(TestPlugin("editor"));
  probe.Clear();
  QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(window, &x);
  auto calls = probe.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().opcode, vst::effEditKeyDown);
  EXPECT_EQ(calls.back().index, 'x');
  EXPECT_TRUE(window->IsWindowAlive());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(window, &escape);
  bool sent = false;
  for (const PluginCall& c : probe.Calls()) sent = sent || (c.opcode == vst::effEditKeyDown && c.index == 27 && c.value == 6);
  EXPECT_TRUE(sent) << "Escape went to the plug-in first, as VST key 6";
  EXPECT_FALSE(window->IsWindowAlive()) << "the default handling closed the window";
}

TEST_F(VstWindowTest, NarrowEditorHidesButtonsBeyondItsWidth) {
  CVSTEffectWnd* window = OpenSlot(4, "gain");
  ASSERT_NE(window, nullptr);
  window->ArrangeButtons(200, 100);
  QWidget* programs = window->GetDlgItem(CVSTEffectWnd::IDC_PROGRAMS);
  QWidget* close = window->GetDlgItem(platform::IDCANCEL);
  EXPECT_FALSE(programs->isHidden());
  EXPECT_TRUE(close->isHidden()) << "Close lies beyond a 200-pixel editor";
  EXPECT_EQ(programs->y(), 104);
  window->ArrangeButtons(2000, 100);
  EXPECT_FALSE(close->isHidden());
}

TEST_F(VstWindowTest, WindowWithoutDisplayKeepsButtonsAndFitsItself) {
  CVSTEffectWnd* window = OpenSlot(5, "editor");
  ASSERT_NE(window, nullptr);
  // Offscreen there is no X11 window to give the editor, so the editor is never asked for its size
  // (a plug-in may reach for its display there), and the parameters are shown in its place.
  EXPECT_EQ(window->EditorParentWindow(), 0u);
  TestPluginProbe probe(TestPlugin("editor"));
  for (int32_t opcode : probe.Opcodes()) {
    EXPECT_NE(opcode, vst::effEditGetRect);
    EXPECT_NE(opcode, vst::effEditOpen);
  }
  ASSERT_NE(window->ParameterView(), nullptr);
  EXPECT_TRUE(window->ParameterView()->isVisible());
  EXPECT_FALSE(window->EditorSize().isEmpty());
  auto fitted = [window] { return window->size() == window->FittedSize(); };
  EXPECT_TRUE(WaitUntil(fitted, [] { QApplication::processEvents(); }));
  // A dragged size is undone.
  window->resize(window->width() - 50, window->height() - 30);
  EXPECT_TRUE(WaitUntil(fitted, [] { QApplication::processEvents(); }));
}

// A plug-in without an editor: a slider per parameter, named and labelled by the plug-in, moves the
// plug-in's parameter and shows its display text; a program change moves the sliders.
TEST_F(VstWindowTest, PluginWithoutEditorGetsAParameterView) {
  CVSTEffectWnd* window = OpenSlot(0, "gain");
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->ParameterView(), nullptr);
  EXPECT_TRUE(window->ParameterView()->isVisible());
  std::vector<std::string> names;
  for (const QLabel* label : window->ParameterView()->findChildren<QLabel*>()) names.push_back(label->text().toStdString());
  for (const char* name : {"Gain", "Tone", "Index"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  EXPECT_EQ(window->ParameterText(0).toStdString(), "1.00 x");
  EXPECT_EQ(window->ParameterText(1).toStdString(), "0.25");
  ASSERT_NE(window->ParameterSlider(0), nullptr);
  EXPECT_EQ(window->ParameterSlider(0)->value(), 500);
  EXPECT_EQ(window->ParameterSlider(3), nullptr);

  TestPluginProbe probe(TestPlugin("gain"));
  QSlider* gain = window->ParameterSlider(0);
  gain->setFocus();
  QTest::keyClick(gain, Qt::Key_End);
  EXPECT_FLOAT_EQ(probe.Param(0, 0), 1.0f);
  EXPECT_EQ(window->ParameterText(0).toStdString(), "2.00 x");
  QTest::keyClick(gain, Qt::Key_PageDown);
  EXPECT_FLOAT_EQ(probe.Param(0, 0), 0.9f);

  window->OnProgram(CVSTEffectWnd::ID_FIRST_PROGRAM + 33);
  EXPECT_EQ(window->ParameterSlider(2)->value(), 330);
  EXPECT_EQ(window->ParameterText(2).toStdString(), "0.33");
  EXPECT_EQ(window->ParameterSlider(0)->value(), 500);
  EXPECT_FLOAT_EQ(probe.Param(33, 0), 0.5f) << "showing a program's values sets nothing";
  // The window holds the view and the whole button row.
  EXPECT_GE(window->width(), window->ParameterView()->widget()->sizeHint().width());
  EXPECT_FALSE(window->GetDlgItem(platform::IDCANCEL)->isHidden());
}

TEST_F(VstWindowTest, ChainNodeTakesTheWindowsFilter) {
  platform::WriteProfileString(kVstSection, "VSTPath2", TestPlugin("gain"));
  CVxFilter* filter = MakeVstNodeFilter(77);
  ASSERT_NE(filter, nullptr);
  EXPECT_TRUE(filter->m_bExternallyOwned);
  EXPECT_EQ(filter->m_nFilterType, 77);
  auto* window = dynamic_cast<CVSTEffectWnd*>(filter->m_pDialog);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  // The chain deletes its filter: the window goes with it.
  delete filter;
  EXPECT_FALSE(window->IsWindowAlive());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // Out-of-range types take slot 0; a slot without a plug-in (browse cancelled) makes no node.
  m_files.Answer(std::nullopt);
  EXPECT_EQ(MakeVstNodeFilter(75), nullptr);
}

TEST_F(VstWindowTest, ChooseVstListsAssignsAndRemovesSlots) {
  CChooseVST dialog;
  QTimer::singleShot(0, &dialog, [&] {
    auto* list = dialog.GetDlgItemAs<QListWidget>(CChooseVST::IDC_SLOT_LIST);
    ASSERT_EQ(list->count(), 6);
    EXPECT_EQ(list->item(0)->text().toStdString(), "Add VST 1...");
    EXPECT_EQ(list->item(5)->text().toStdString(), "Add VST 6...");
    // A cancelled browse changes nothing and opens nothing.
    list->setCurrentRow(2);
    m_files.Answer(std::nullopt);
    dialog.OnAddVst();
    EXPECT_EQ(platform::GetProfileString(kVstSection, "VSTPath2", "unset"), "unset");
    // A plug-in: its window opens, the row shows its name.
    m_files.Answer(TestPlugin("gain"));
    dialog.OnAddVst();
    EXPECT_EQ(list->item(2)->text().toStdString(), "VxTestEffect");
    EXPECT_EQ(platform::GetProfileString(kVstSection, "VSTPath2"), TestPlugin("gain"));
    // A file that is no plug-in: string 882, the filter made for it is not kept.
    list->setCurrentRow(4);
    m_files.Answer(TestPlugin("badmagic"));
    dialog.OnAddVst();
    EXPECT_NE(m_boxes.LastText().find("Linux (.so)"), std::string::npos);
    EXPECT_EQ(list->item(4)->text().toStdString(), "Add VST 5...");
    // Remove: the row shows its default again.
    list->setCurrentRow(2);
    dialog.OnRemoveVst();
    EXPECT_EQ(list->item(2)->text().toStdString(), "Add VST 3...");
    EXPECT_EQ(platform::GetProfileString(kVstSection, "VSTPath2", "x"), "");
    dialog.EndDialog(platform::IDCANCEL);
  });
  dialog.DoModal();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = dynamic_cast<CVSTEffectWnd*>(w); window && window->IsWindowAlive()) window->DestroyWindow();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- embedding in a real X server

// Runs in the child: the xcb platform on the Xvfb display the parent started.
void EmbeddedEditorChild() {
  RegisterVstHostFilter();
  RegisterVstWindows();
  InstallFilterDialogMaker();
  platform::WriteProfileString(kVstSection, "VSTPath0", TestPlugin("editor"));
  OpenFilterDialogOfType(kFirstVstSlotType);
  CVSTEffectWnd* window = CVSTEffectWnd::SlotWindow(0);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  TestPluginProbe probe(TestPlugin("editor"));
  auto editorWindow = probe.Get<unsigned long (*)()>("VxTestEditorWindow");
  auto editorParent = probe.Get<unsigned long (*)()>("VxTestEditorParent");
  ASSERT_NE(editorWindow(), 0u);
  EXPECT_EQ(editorParent(), window->EditorParentWindow());
  // The plug-in's window is a child of our native window in the X server's own tree.
  auto parentInServer = probe.Get<unsigned long (*)()>("VxTestEditorParentInServer");
  EXPECT_EQ(parentInServer(), window->EditorParentWindow());
  EXPECT_TRUE(WaitUntil([window] { return window->size() == window->FittedSize(); }, [] { QApplication::processEvents(); }));
  EXPECT_EQ(window->FittedSize().width(), 320);
  // Idle calls and keys reach it.
  probe.Clear();
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (int op : probe.Opcodes())
          if (op == vst::effEditIdle) return true;
        return false;
      },
      [] { QApplication::processEvents(); }));
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(window, &key);
  EXPECT_EQ(probe.Calls().back().opcode, vst::effEditKeyDown);
  // The plug-in asks for a new editor size: the window follows.
  auto request = probe.Get<intptr_t (*)(int, int)>("VxTestRequestSize");
  EXPECT_EQ(request(400, 200), 1);
  QApplication::processEvents();
  EXPECT_EQ(window->EditorSize(), QSize(400, 200));
  window->DestroyWindow();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // A tall editor (736 pixels, as a 32-band equaliser's) on this 768-pixel screen: the window keeps
  // to the screen, frame and all, with its row of buttons inside it and on the screen.
  probe.Get<void (*)(int, int)>("VxTestSetEditorSize")(700, 736);
  OpenFilterDialogOfType(kFirstVstSlotType);
  window = CVSTEffectWnd::SlotWindow(0);
  ASSERT_NE(window, nullptr);
  // The window settles at one size (no tug of war between its own fit and the screen's).
  ASSERT_TRUE(WaitUntil([window] { return window->isVisible() && window->size() == window->FittedSize(); },
                        [] { QApplication::processEvents(); }));
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(window->size(), window->FittedSize());
  const QRect screen = window->screen()->availableGeometry();
  EXPECT_LE(window->frameGeometry().height(), screen.height());
  EXPECT_TRUE(screen.contains(window->frameGeometry())) << "the window lies on the screen";
  for (unsigned id : {CVSTEffectWnd::IDC_PROGRAMS, unsigned(platform::IDOK), unsigned(platform::IDCANCEL)}) {
    QWidget* button = window->GetDlgItem(id);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible()) << id;
    EXPECT_TRUE(window->rect().contains(button->geometry())) << id << " lies inside the window";
    EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()))) << id << " lies on the screen";
  }
  window->DestroyWindow();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(VstWindowTest, EditorEmbedsUnderXvfb) {
  if (std::getenv("VX_VST_EMBED_CHILD")) {
    EmbeddedEditorChild();
    return;
  }
  // Our own X server on a free display number.
  int number = 90 + static_cast<int>(::getpid() % 400);
  const pid_t server = ::fork();
  if (server == 0) {
    const std::string display = ":" + std::to_string(number);
    ::execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr);
    ::_exit(127);
  }
  ASSERT_GT(server, 0);
  const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
  const bool up = WaitUntil([&] {
    int status = 0;
    if (::waitpid(server, &status, WNOHANG) == server) return true;  // it ended: no server
    return std::filesystem::exists(socket);
  });
  if (!up || !std::filesystem::exists(socket)) {
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    GTEST_SKIP() << "Xvfb could not start, so the editor's embedding in X11 is not tested";
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("VX_VST_EMBED_CHILD", "1", 1);
    // The child checks the embedding; the X libraries' caches are no leaks of ours.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ::execl(self.c_str(), self.c_str(), "--gtest_filter=VstWindowTest.EditorEmbedsUnderXvfb", nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the embedding run failed";
}

}  // namespace
