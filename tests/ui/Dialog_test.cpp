/*
 * Exercises the dialog classes by driving a real Qt dialog with clicks, keys, wheel turns, posted
 * messages and timers, then comparing control contents, member values and counters. A test dialog
 * builds its controls in its constructor and counts what reaches its handlers. The fixture makes a
 * fresh, not yet created dialog for each test, so a test can set members or the default button
 * before Create or DoModal moves them into the controls. UpdateData(true) or OK brings them back.
 * Scroll input passes through a throttle shared by all numeric edit models, so tests wait about 60
 * ms between scrolls or reset it.
 */
#include "ui/Dialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <atomic>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "ui/NumEdit.h"
#include "ui/QtPlatform.h"
#include "ui/SliderCtrl.h"
#include "ui/WinMessages.h"

namespace {

using namespace ui;
// The three radio ids form one group; data exchange names only kRadio1 and stores an index within
// the group.
constexpr unsigned kCheck = 100, kRadio1 = 101, kRadio2 = 102, kRadio3 = 103, kCount = 104, kCombo = 105, kGain = 106,
                   kGainSlider = 107, kApply = 108, kName = 109;
// Belongs to no control: it reaches OnCommand only through the Space accelerator.
constexpr unsigned kPreviewCommand = 32858;

// A dialog with one control of each tested kind. Its public members are both the data the exchange
// moves and the counters the tests read, so a test can set up and inspect it directly.
class TestDialog : public CDialog {
 public:
  // The controls exist as soon as the constructor has run, before Create, so OnInitDialog can look
  // them up by id. Ids 1 and 2 are the OK and Cancel buttons of a Windows dialog.
  TestDialog() : CDialog(4242) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCheckBox(kCheck, "Bypass"));
    layout->addWidget(AddRadioButton(kRadio1, "One", true));
    layout->addWidget(AddRadioButton(kRadio2, "Two"));
    layout->addWidget(AddRadioButton(kRadio3, "Three"));
    layout->addWidget(AddEdit(kCount));
    layout->addWidget(AddEdit(kName));
    auto* combo = AddComboBox(kCombo);
    combo->addItems({"Low", "Mid", "High"});
    layout->addWidget(combo);
    auto* row = new QHBoxLayout;
    row->addWidget(AddNumEdit(kGain));
    row->addWidget(AddSlider(kGainSlider, Qt::Vertical));
    layout->addLayout(row);
    layout->addWidget(AddButton(kApply, "Apply"));
    layout->addWidget(AddButton(1, "OK"));
    layout->addWidget(AddButton(2, "Cancel"));
    OnCommandId(kApply, [this] { ++applied; });
    // The notification code narrows this handler to text changes, so other notifications from the
    // same edit are not counted.
    OnCommandId(
        kCount, [this] { ++countChanges; }, EN_CHANGE);
    OnMessageId(WM_NUMEDIT_KILLFOCUS, [this](platform::WPARAM, platform::LPARAM) {
      ++killFocusMessages;
      return 0;
    });
    // The key is bound without a modifier, so a plain Space becomes a command instead of reaching
    // the focused control.
    AddAccelerator(Qt::Key_Space, Qt::NoModifier, kPreviewCommand);
  }

  int check = 0, radio = 0, count = 0, comboIndex = 0;
  std::string name;
  int applied = 0, countChanges = 0, killFocusMessages = 0, previews = 0, cancels = 0;
  // The id of each tick in order of arrival, so its size is the number of ticks so far.
  std::vector<unsigned> timers;
  std::vector<int> activations;
  // Messages that reached OnMessage, except activation, in order of arrival.
  std::vector<std::tuple<uint32_t, platform::WPARAM, platform::LPARAM>> messages;

  CNumEdit* Gain() { return GetDlgItemAs<CNumEdit>(kGain); }

 protected:
  // Ties the slider to the numeric edit with a maximum of 100, a minimum of -200 and a start of 0,
  // in tenths: the value 100 is shown as 10.0. The tests that build a reference NumEditModel
  // repeat these numbers and must change along with them.
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    Gain()->BindSlider(GetDlgItemAs<CSliderCtrl>(kGainSlider), false, 100, -200, 0, 10);
    return true;
  }
  // One routine serves both directions. The range check tests the member count, so it has to
  // follow the DDX_Text that fills it; placed before, it would judge the previous value.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Check(pDX, kCheck, check);
    DDX_Radio(pDX, kRadio1, radio);
    DDX_Text(pDX, kCount, count);
    DDV_MinMaxInt(pDX, count, 0, 100);
    DDX_Text(pDX, kName, name);
    DDX_CBIndex(pDX, kCombo, comboIndex);
  }
  // Takes the accelerator's command for itself and leaves the rest to the base class, on which OK,
  // Cancel and the handlers registered in the constructor depend.
  bool OnCommand(unsigned id, unsigned code) override {
    if (id == kPreviewCommand) {
      ++previews;
      return true;
    }
    return CDialog::OnCommand(id, code);
  }
  // Counts first, then lets the base class end the dialog; without that call Escape and the close
  // box would leave it open.
  void OnCancel() override {
    ++cancels;
    CDialog::OnCancel();
  }
  void OnTimer(unsigned id) override { timers.push_back(id); }
  // Activation depends on the window system and can come at odd moments, so it is kept apart from
  // the messages whose exact number the tests check. The answer is the message number plus one,
  // which lets a sender prove that its result was computed here: WM_USER + 40 gives WM_USER + 41.
  platform::LRESULT OnMessage(uint32_t msg, platform::WPARAM w, platform::LPARAM l) override {
    if (msg == WM_ACTIVATE) {
      activations.push_back(static_cast<int>(w));
      return 0;
    }
    messages.emplace_back(msg, w, l);
    return static_cast<platform::LRESULT>(msg + 1);
  }
};

class DialogTest : public vxtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The throttle's state is static, so a scroll late in one test could otherwise swallow the
    // first scroll of the next.
    NumEditModel::ResetScrollThrottle();
    dlg = std::make_unique<TestDialog>();
  }
  void TearDown() override {
    // The dialog goes before the base fixture is torn down. A test that has already destroyed it
    // leaves a null pointer, on which reset does nothing.
    dlg.reset();
    UiTest::TearDown();
  }
  std::unique_ptr<TestDialog> dlg;
};

// Carries one set of values into the controls and a changed set back. The members are set before
// Create because creating the dialog is what copies them out; radio = 2 checks the third button,
// as the index counts from zero.
TEST_F(DialogTest, DataExchangeFillsAndReadsControls) {
  dlg->check = 1;
  dlg->radio = 2;
  dlg->count = 42;
  dlg->name = "Tape";
  dlg->comboIndex = 1;
  ASSERT_TRUE(dlg->Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  EXPECT_TRUE(dlg->IsDlgButtonChecked(kCheck));
  EXPECT_TRUE(dlg->IsDlgButtonChecked(kRadio3));
  EXPECT_FALSE(dlg->IsDlgButtonChecked(kRadio1));
  EXPECT_EQ(dlg->GetDlgItemText(kCount), "42");
  EXPECT_EQ(dlg->GetDlgItemAs<QComboBox>(kCombo)->currentIndex(), 1);
  EXPECT_EQ(dlg->countChanges, 0) << "filling by data exchange must not run change handlers";

  // Check boxes take clicks on their box and label, not anywhere in their stretched cell.
  auto clickLeft = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); };
  // The box was checked, so the click clears it; the click on the first radio button takes the
  // mark from the third. That is why check and radio both read back as 0 below.
  clickLeft(dlg->GetDlgItem(kCheck));
  clickLeft(dlg->GetDlgItem(kRadio1));
  EXPECT_FALSE(dlg->IsDlgButtonChecked(kRadio3));
  dlg->GetDlgItemAs<QLineEdit>(kCount)->clear();
  QTest::keyClicks(dlg->GetDlgItemAs<QLineEdit>(kCount), "77");
  EXPECT_EQ(dlg->countChanges, 3);  // clear and two characters
  // Until this call the members still hold the old values; editing a control does not touch them.
  ASSERT_TRUE(dlg->UpdateData(true));
  EXPECT_EQ(dlg->check, 0);
  EXPECT_EQ(dlg->radio, 0);
  EXPECT_EQ(dlg->count, 77);
  EXPECT_EQ(dlg->name, "Tape");
  EXPECT_EQ(m_boxes.Count(), 0u);
}

// Two cases are numbers outside 0 to 100 and two are not whole numbers at all, so both the range
// check and the parser get to refuse. A refusal shows one box and puts the focus back on the
// offending edit.
TEST_F(DialogTest, ValidationRefusesBadValuesWithTheClassLibraryMessage) {
  ASSERT_TRUE(dlg->Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"150", "Please enter an integer between 0 and 100."},
      {"-1", "Please enter an integer between 0 and 100."},
      {"12abc", "Please enter an integer."},
      {"", "Please enter an integer."},
  };
  for (const auto& c : cases) {
    // The member holds a value inside the range, so a refusal must come from the text in the edit
    // and not from a leftover number.
    dlg->count = 5;
    dlg->SetDlgItemText(kCount, c.text);
    const size_t before = m_boxes.Count();
    EXPECT_FALSE(dlg->UpdateData(true)) << c.text;
    // Exactly one more box: text that fails to parse stops the exchange, and no range message
    // follows.
    ASSERT_EQ(m_boxes.Count(), before + 1) << c.text;
    EXPECT_EQ(m_boxes.LastText(), c.message);
    // The mask strips the button bits, leaving only the icon to compare.
    EXPECT_EQ(m_boxes.Shown().back().flags & platform::MB_ICONMASK, platform::MB_ICONEXCLAMATION);
    EXPECT_EQ(dlg->focusWidget(), dlg->GetDlgItem(kCount)) << c.text;
  }
  // OK with a bad value keeps the dialog open.
  dlg->SetDlgItemText(kCount, "101");
  QTest::mouseClick(dlg->GetDlgItemAs<QPushButton>(1), Qt::LeftButton);
  EXPECT_TRUE(dlg->isVisible());
  // Blanks around the number are accepted, and 100 itself is allowed because the upper limit is
  // inclusive. 101 just above was refused.
  dlg->SetDlgItemText(kCount, " 100 ");
  QTest::mouseClick(dlg->GetDlgItemAs<QPushButton>(1), Qt::LeftButton);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result(), platform::IDOK);
  EXPECT_EQ(dlg->count, 100);
}

TEST_F(DialogTest, KeysOfAWindowsDialog) {
  ASSERT_TRUE(dlg->Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  dlg->activateWindow();
  // Space is the dialog's accelerator even inside an edit box.
  dlg->GetDlgItem(kName)->setFocus();
  // The key goes to the edit itself, yet the accelerator takes it first: the command runs once and
  // no blank is typed.
  QTest::keyClick(dlg->GetDlgItem(kName), Qt::Key_Space);
  EXPECT_EQ(dlg->previews, 1);
  EXPECT_EQ(dlg->GetDlgItemText(kName), "");
  // Enter on a focused push button runs that button.
  dlg->GetDlgItem(kApply)->setFocus();
  QTest::keyClick(dlg->GetDlgItem(kApply), Qt::Key_Return);
  EXPECT_EQ(dlg->applied, 1);
  // Escape is IDCANCEL.
  dlg->GetDlgItem(kName)->setFocus();
  QTest::keyClick(dlg->GetDlgItem(kName), Qt::Key_Escape);
  EXPECT_EQ(dlg->cancels, 1);
  EXPECT_EQ(dlg->result(), platform::IDCANCEL);
}

TEST_F(DialogTest, EnterInAnEditRunsTheDefaultButtonAndTheCloseBoxCancels) {
  // Replaces the default button before creation, so Enter in an edit runs Apply and not OK, and
  // the dialog stays open for the close that follows.
  dlg->SetDefID(kApply);
  ASSERT_TRUE(dlg->Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  dlg->GetDlgItem(kName)->setFocus();
  QTest::keyClick(dlg->GetDlgItem(kName), Qt::Key_Return);
  EXPECT_EQ(dlg->applied, 1);
  // Closing the window goes through OnCancel, just as Escape does, so code placed there covers
  // both ways out.
  dlg->close();
  EXPECT_EQ(dlg->cancels, 1);
  EXPECT_FALSE(dlg->isVisible());
}

TEST_F(DialogTest, ModalDialogEndsWithTheButtonsResult) {
  // DoModal blocks until the dialog ends, so the input is queued beforehand and runs inside its
  // event loop. Were the key not to end the dialog, the call would not return.
  QTimer::singleShot(0, dlg.get(), [this] {
    dlg->SetDlgItemText(kCount, "9");
    QTest::keyClick(dlg.get(), Qt::Key_Return);  // no button has the focus: IDOK
  });
  EXPECT_EQ(dlg->DoModal(), platform::IDOK);
  EXPECT_EQ(dlg->count, 9);
}

TEST_F(DialogTest, TimersArriveUntilKilled) {
  ASSERT_TRUE(dlg->Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  dlg->SetTimer(52, 5);
  // Two ticks, not one, show that the timer repeats.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->timers.size() >= 2; }, vxtest::kHangLimitMs));
  EXPECT_TRUE(dlg->KillTimer(52));
  // Killing a timer that is no longer running reports false.
  EXPECT_FALSE(dlg->KillTimer(52));
  const size_t seen = dlg->timers.size();
  // Several periods of the timer pass here, so a tick still pending or a timer left running would
  // raise the count.
  QTest::qWait(30);
  EXPECT_EQ(dlg->timers.size(), seen);
  EXPECT_EQ(dlg->timers.front(), 52u);
}

// Covers both routes to a window: Post queues and returns at once, Send waits for the answer.
// Either may be called from a thread other than the dialog's.
TEST_F(DialogTest, PostedMessagesArriveInOrderFromAnyThread) {
  ASSERT_TRUE(dlg->Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  platform::HWND hwnd = dlg->GetSafeHwnd();
  ASSERT_TRUE(hwnd->Post(platform::WM_USER + 33, 1, 2));
  EXPECT_TRUE(dlg->messages.empty()) << "posting is queued";
  QApplication::processEvents();
  ASSERT_EQ(dlg->messages.size(), 1u);
  EXPECT_EQ(dlg->messages[0], std::make_tuple(platform::WM_USER + 33, platform::WPARAM{1}, platform::LPARAM{2}));

  dlg->messages.clear();
  std::thread worker([hwnd] {
    for (int i = 0; i < 200; ++i) hwnd->Post(platform::WM_USER + 32, static_cast<platform::WPARAM>(i), -i);
  });
  // The worker finishes before any event is processed, so all 200 messages have to wait in the
  // queue together and then come out in the order they were posted.
  worker.join();
  QApplication::processEvents();
  ASSERT_EQ(dlg->messages.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(std::get<1>(dlg->messages[i]), static_cast<platform::WPARAM>(i));

  // Send from another thread waits for the answer computed on the dialog's thread.
  std::atomic<platform::LRESULT> answer{0};
  // Set after answer has been stored, so once the waiting thread sees it true the answer is ready
  // to read.
  std::atomic<bool> done{false};
  std::thread sender([&] {
    answer = hwnd->Send(platform::WM_USER + 40, 0, 0);
    done = true;
  });
  // This thread has to go on processing events while the sender is blocked, since the answer is
  // computed here. Joining the sender first would deadlock.
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, vxtest::kHangLimitMs));
  sender.join();
  EXPECT_EQ(answer.load(), static_cast<platform::LRESULT>(platform::WM_USER + 41));
}

// A handle may outlive its dialog and still be asked. After destruction it reports no window,
// refuses posts and answers sends with 0.
TEST_F(DialogTest, HandleOfADestroyedDialogIsDead) {
  ASSERT_TRUE(dlg->Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  platform::HWND hwnd = dlg->GetSafeHwnd();
  EXPECT_TRUE(hwnd->IsWindow());
  // Still queued when the dialog is destroyed, so processing events afterwards must cope with a
  // message whose receiver is gone.
  hwnd->Post(platform::WM_USER + 1);
  dlg.reset();
  QApplication::processEvents();
  EXPECT_FALSE(hwnd->IsWindow());
  EXPECT_FALSE(hwnd->Post(platform::WM_USER + 1));
  EXPECT_EQ(hwnd->Send(platform::WM_USER + 1), 0);
}

TEST_F(DialogTest, SliderKeysMoveTheBoundEditAndFocusLossPostsToTheDialog) {
  ASSERT_TRUE(dlg->Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  auto* slider = dlg->GetDlgItemAs<CSliderCtrl>(kGainSlider);
  CNumEdit* gain = dlg->Gain();
  // Positions run from 0 at the maximum to 10000 at the minimum. The value 0 lies 100 of the 300
  // units below the top, and 100 / 300 * 10000 is 3333.
  EXPECT_EQ(slider->GetPos(), 3333);
  EXPECT_EQ(gain->text().toStdString(), "   0.0");
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_Home);  // top of a vertical slider: the maximum
  EXPECT_EQ(gain->GetValue(), 100);
  EXPECT_EQ(slider->GetPos(), 0);
  // Outlasts the scroll throttle; without the wait the Page Down could be dropped.
  QTest::qWait(60);
  QTest::keyClick(slider, Qt::Key_PageDown);  // 1000 positions = 29.99 units, truncated
  EXPECT_EQ(gain->GetValue(), 69);
  EXPECT_EQ(slider->GetPos(), gain->Model().PositionOf(69));

  // Typing into the edit: letters are dropped, the slider follows, focus loss reformats and posts.
  gain->setFocus();
  gain->selectAll();
  QTest::keyClicks(gain, "x15q0");
  // The edit keeps the text as typed while it has the focus. It reads as 150.0, far over the
  // maximum of 10.0, so the slider already stands at the top.
  EXPECT_EQ(gain->text().toStdString(), "150");
  EXPECT_EQ(slider->GetPos(), 0);
  dlg->GetDlgItem(kName)->setFocus();
  // Reformatting happens at once with the loss of focus, while the notice to the dialog is posted
  // and needs the event loop below to arrive.
  EXPECT_EQ(gain->text().toStdString(), "  10.0");
  QApplication::processEvents();
  EXPECT_EQ(dlg->killFocusMessages, 1);
}

// A turn of the mouse wheel over a control, as the window system delivers it.
void Wheel(QWidget* w, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::qWait(60);  // notches come further apart than the scroll throttle, as a hand turns a wheel
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  // Qt measures wheel turns in eighths of a degree, so an angle of 120 is one common 15 degree
  // notch and a positive angle is a turn forward. The event is sent, not posted, so its effect is
  // visible when this function returns.
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

TEST_F(DialogTest, WheelNotchesMoveTheBoundEditLikeTheLineKeys) {
  ASSERT_TRUE(dlg->Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  auto* slider = dlg->GetDlgItemAs<CSliderCtrl>(kGainSlider);
  CNumEdit* gain = dlg->Gain();
  // One line position is 0.03 units here: each notch still moves the value one unit its way.
  Wheel(slider, 120);
  EXPECT_EQ(gain->GetValue(), 1);
  EXPECT_EQ(gain->text().toStdString(), "   0.1");
  // The thumb settles on the value's own place, about 99 / 300 * 10000 = 3300, and does not stay
  // one position away from 3333.
  EXPECT_EQ(slider->GetPos(), gain->Model().PositionOf(1));
  Wheel(slider, -120);
  Wheel(slider, -120);
  EXPECT_EQ(gain->GetValue(), -1);
  EXPECT_EQ(slider->GetPos(), gain->Model().PositionOf(-1));
  // A fine-grained wheel moves once its small turns add up to a notch.
  Wheel(slider, 60);
  EXPECT_EQ(gain->GetValue(), -1);
  Wheel(slider, 60);
  EXPECT_EQ(gain->GetValue(), 0);
  // With Ctrl a notch is a page, as Page Down is.
  NumEditModel pageDown;
  pageDown.BindSlider(false, 100, -200, 0, 10);
  // The wheel turn just above has started the shared throttle, which would drop the reference
  // model's scroll. Both models stand at 0 here, so one page down has to give them the same value.
  NumEditModel::ResetScrollThrottle();
  pageDown.OnSliderScroll(SB_PAGEDOWN, 0, 0);
  Wheel(slider, -120, Qt::ControlModifier);
  EXPECT_EQ(gain->GetValue(), pageDown.GetValue());
  // At the top the wheel stays there.
  gain->SetValue(100);
  Wheel(slider, 120);
  EXPECT_EQ(gain->GetValue(), 100);
  EXPECT_EQ(slider->GetPos(), 0);
}

// Pasted text goes through the character filter exactly as the same text typed would.
TEST_F(DialogTest, PasteIsFilteredLikeTyping) {
  ASSERT_TRUE(dlg->Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  CNumEdit* gain = dlg->Gain();
  auto* slider = dlg->GetDlgItemAs<CSliderCtrl>(kGainSlider);
  gain->setFocus();
  // The typed result serves as the expectation for the paste, so the two paths are held to each
  // other and not to a fixed string. The slider must agree as well, which shows that pasting
  // updates the value and not just the text.
  for (const char* text : {"abc-9x", "-12.5e3", "1..2", " 7 8", "5-3", "e5", "-e5"}) {
    gain->clear();
    QTest::keyClicks(gain, text);
    const QString typed = gain->text();
    gain->clear();
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(gain, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(gain->text().toStdString(), typed.toStdString()) << text;
    EXPECT_EQ(slider->GetPos(), gain->Model().PositionOf(gain->GetValue())) << text;
  }
  // Over a selection, as a typed character replaces it.
  gain->setText("12");
  gain->selectAll();
  QGuiApplication::clipboard()->setText("3x4");
  QTest::keyClick(gain, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(gain->text().toStdString(), "34");
  EXPECT_EQ(gain->GetValue(), 100) << "34.0 is clamped to the maximum";
  EXPECT_EQ(slider->GetPos(), 0);

  // So is the text an input method commits.
  gain->clear();
  QInputMethodEvent commit;
  // The letter, the full-width digit and the second decimal point are all dropped, leaving 4.56.
  // The literal is split because a hex escape takes in as many hex digits as follow, so the 4
  // would become part of it.
  commit.setCommitString(
      QString::fromUtf8("x\xEF\xBC\x91"
                        "4.5.6"));  // a full-width digit one first
  QApplication::sendEvent(gain, &commit);
  EXPECT_EQ(gain->text().toStdString(), "4.56");

  // The context menu's Paste filters too.
  gain->clear();
  QGuiApplication::clipboard()->setText("q-2w");
  // Queued before the menu opens, so that it can work the popup from the event loop. The text is
  // matched by its beginning because Qt may append the shortcut to it.
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions())
      if (action->text().startsWith(QLineEdit::tr("&Paste"))) action->trigger();
    menu->close();
  });
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(4, 4), gain->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(gain, &menuEvent);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }, vxtest::kHangLimitMs));
  // The letters are dropped and -2 is left, which is -2.0 or -20 tenths.
  EXPECT_EQ(gain->GetValue(), -20) << gain->text().toStdString();
}

// A quick drag sends thumb-track reports faster than the 50 ms throttle takes them; the release
// still applies the place where the thumb was let go.
TEST_F(DialogTest, QuickSliderDragEndsOnTheValueWhereTheThumbStands) {
  ASSERT_TRUE(dlg->Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  auto* slider = dlg->GetDlgItemAs<CSliderCtrl>(kGainSlider);
  // Makes room for the thumb to travel the 40 pixels of the drag.
  slider->setMinimumHeight(200);
  dlg->adjustSize();
  QApplication::processEvents();
  // The style computes the handle's rectangle from this option alone, so it has to carry the
  // slider's range, position and orientation. The press must land on the handle to start a drag.
  QStyleOptionSlider opt;
  opt.initFrom(slider);
  opt.orientation = slider->orientation();
  opt.minimum = slider->minimum();
  opt.maximum = slider->maximum();
  opt.sliderPosition = opt.sliderValue = slider->value();
  opt.upsideDown = slider->invertedAppearance();
  const QPoint handle =
      slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider).center();
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, slider->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(slider, &e);
  };
  send(QEvent::MouseButtonPress, handle, Qt::LeftButton);
  // Ten moves of 4 pixels with no wait between them, so most fall within the throttle's interval.
  for (int dy = 4; dy <= 40; dy += 4) send(QEvent::MouseMove, handle + QPoint(0, dy), Qt::LeftButton);
  // Read before the release, since afterwards the slider snaps to the position of the value it
  // ended on.
  const int released = slider->sliderPosition();
  send(QEvent::MouseButtonRelease, handle + QPoint(0, 40), Qt::NoButton);
  ASSERT_GT(released, 3333) << "the drag moved the thumb down";
  CNumEdit* gain = dlg->Gain();
  // The value of the release position, as a lone thumb-position report gives it.
  NumEditModel reference;
  reference.BindSlider(false, 100, -200, 0, 10);
  // The drag has just used the shared throttle; the reference model needs it cleared to accept its
  // one report.
  NumEditModel::ResetScrollThrottle();
  ASSERT_TRUE(reference.OnSliderScroll(SB_THUMBPOSITION, released, 0));
  EXPECT_EQ(gain->GetValue(), reference.GetValue());
  EXPECT_EQ(slider->GetPos(), gain->Model().PositionOf(gain->GetValue()));
}

TEST_F(DialogTest, QtMessageBoxGivesWin32Answers) {
  // From here message boxes are real QMessageBox widgets, so each one needs a queued key press to
  // close it. The matching uninstall at the end must be reached before other tests run.
  ui::InstallQtPlatform();
  struct Case {
    unsigned flags;
    int key;  // pressed in the box
    int answer;
  } cases[] = {
      {platform::MB_YESNO, Qt::Key_Return, platform::IDYES},
      {platform::MB_YESNO | platform::MB_DEFBUTTON2, Qt::Key_Return, platform::IDNO},
      {platform::MB_OKCANCEL, Qt::Key_Escape, platform::IDCANCEL},
      {platform::MB_YESNOCANCEL | platform::MB_DEFBUTTON3, Qt::Key_Return, platform::IDCANCEL},
      {platform::MB_OK | platform::MB_ICONHAND, Qt::Key_Return, platform::IDOK},
  };
  for (const auto& c : cases) {
    // The box blocks its caller, so the key press is queued first and finds the box once its event
    // loop runs.
    QTimer::singleShot(0, [key = c.key] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
          QTest::keyClick(box, static_cast<Qt::Key>(key));
    });
    EXPECT_EQ(platform::MessageBox("Continue?", "", c.flags), c.answer) << c.flags;
  }
  // A file name that looks like markup is shown as it stands.
  QString shown;
  // Starts at a value other than the expected one, so the check passes only if the box was really
  // seen.
  Qt::TextFormat format = Qt::AutoText;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        shown = box->text();
        format = box->textFormat();
        QTest::keyClick(box, Qt::Key_Return);
      }
  });
  platform::MessageBox("<b>take 2.wav</b>\nThis is a file not a directory.");
  EXPECT_EQ(shown, "<b>take 2.wav</b>\nThis is a file not a directory.");
  EXPECT_EQ(format, Qt::PlainText);

  // The start-up picture in front closes on its own timer while the box waits: the box outlives it,
  // and the answer still counts. A window that does own the box and closes gives the box's Escape answer.
  auto visibleBox = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    // The cast gives both returns the same type, which the lambda's deduced return type requires.
    return static_cast<QMessageBox*>(nullptr);
  };
  for (Qt::WindowType type : {Qt::SplashScreen, Qt::Window}) {
    SCOPED_TRACE(type);
    auto* front = new QWidget(nullptr, type);
    front->show();
    QApplication::setActiveWindow(front);
    QTimer::singleShot(0, [&] {
      // Deleting the splash screen leaves the box up, and Return then picks Yes. Deleting an
      // ordinary window takes its box along, so there is nothing left to press and the answer is
      // Cancel.
      delete front;
      if (QMessageBox* box = visibleBox()) QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(platform::MessageBox("Keep the take?", "", platform::MB_YESNOCANCEL),
              type == Qt::SplashScreen ? platform::IDYES : platform::IDCANCEL);
  }
  ui::UninstallQtPlatform();
}

}  // namespace

namespace {

// A press on the dialog's own surface arrives as a Win32 style message, with the held button in
// the first parameter and the point packed in the second, here x 2 and y 3. The release adds no
// second entry.
TEST_F(DialogTest, BackgroundPressArrivesAsAMessage) {
  std::vector<platform::LPARAM> presses;
  dlg->OnMessageId(WM_LBUTTONDOWN, [&](platform::WPARAM w, platform::LPARAM l) {
    EXPECT_EQ(w, MK_LBUTTON);
    presses.push_back(l);
    return 0;
  });
  ASSERT_TRUE(dlg->Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, QPoint(2, 3));
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0], MakeLParam(2, 3));
}

// A scroll bar tied to a plain edit box by ids, and one bound to a numeric edit.
class ScrollBarDialog : public CDialog {
 public:
  ScrollBarDialog() : CDialog(77) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddEdit(10));
    layout->addWidget(AddScrollBar(11, Qt::Horizontal));
    layout->addWidget(AddNumEdit(12));
    layout->addWidget(AddScrollBar(13, Qt::Horizontal));
  }
  // Joins scroll bar 11 to plain edit 10. The plain edit knows nothing of scrolling, so the dialog
  // must keep this object and feed it the scroll reports.
  SliderEditLink link;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    // Needs both controls to exist and fills the edit with the starting value, 0.00. The numeric
    // edit below makes its own tie and starts at -600 hundredths, or -6.00.
    link.BindScrollBar(this, 11, 10);
    GetDlgItemAs<CNumEdit>(12)->BindScrollBar(13, -600);
    return true;
  }
  void OnHScroll(int code, int position, QWidget* control) override {
    // Both bars report here, so the control is compared first; otherwise moving bar 13 would
    // change edit 10 too. The base call follows for either bar.
    if (control == link.BoundControl()) link.OnScroll(code, position);
    CDialog::OnHScroll(code, position, control);
  }
};

// Both ties use values from -10000 to 10000 in hundredths over positions 0 to 10000, so one
// position is worth two units and the top is the maximum.
TEST_F(DialogTest, ScrollBarsDriveTheirEdits) {
  ScrollBarDialog sb;
  ASSERT_TRUE(sb.Create());
  EXPECT_EQ(sb.GetDlgItemText(10), "  0.00");
  EXPECT_EQ(sb.GetDlgItemText(12), " -6.00");
  auto* bar = sb.GetDlgItemAs<CScrollBarCtrl>(11);
  EXPECT_EQ(bar->GetScrollPos(), sb.link.Model().PositionOf(0));
  bar->setFocus();
  QTest::keyClick(bar, Qt::Key_Home);  // the top of the range: the maximum
  EXPECT_EQ(sb.link.GetValue(), 10000);
  EXPECT_EQ(sb.GetDlgItemText(10), "100.00");
  // The two bars belong to different models but share one throttle, so the second key needs the
  // pause as well.
  QTest::qWait(60);
  auto* bar2 = sb.GetDlgItemAs<CScrollBarCtrl>(13);
  bar2->setFocus();
  QTest::keyClick(bar2, Qt::Key_End);
  EXPECT_EQ(sb.GetDlgItemAs<CNumEdit>(12)->GetValue(), -10000);
  EXPECT_EQ(bar2->GetScrollPos(), 10000);

  // The wheel on a scroll bar moves its edit or link like the line keys: forward raises the value.
  CNumEdit* edit = sb.GetDlgItemAs<CNumEdit>(12);
  Wheel(bar2, 120);
  EXPECT_EQ(edit->GetValue(), -9998);  // position 9999, truncated toward zero
  EXPECT_EQ(bar2->GetScrollPos(), edit->Model().PositionOf(-9998));
  Wheel(bar, -120);
  EXPECT_EQ(sb.link.GetValue(), 9997);  // two positions down from the top
  EXPECT_EQ(bar->GetScrollPos(), sb.link.Model().PositionOf(9997));
}

}  // namespace
