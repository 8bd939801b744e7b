#pragma once
// The window of the VST host filter: the plug-in's own editor embedded at its top left (an X11
// child of our native window), the Programs menu, Run, Preview, Bypass and Close below it; keys go
// to the editor, and every loaded plug-in gets its idle calls from the window's timer. A plug-in
// without an editor of its own, or one whose editor cannot be embedded (no X11 display), gets a
// generic view in the editor's place: one slider per parameter with the plug-in's parameter name,
// display text and unit.
#include <QPointer>

#include <vector>

#include "filters/dialogs/FilterDialog.h"

class QLabel;
class QMenu;
class QScrollArea;
class QSlider;
class CEffect;
class CVSTHostFilter;

class CVSTEffectWnd : public CFilterDialog {
  Q_OBJECT
 public:
  static constexpr unsigned kTemplateId = 1878;
  static constexpr unsigned IDC_PROGRAMS = 3971;
  static constexpr unsigned ID_FIT_TO_EDITOR = 3907;
  static constexpr unsigned ID_FIRST_PROGRAM = 59192;
  static constexpr unsigned ID_LAST_PROGRAM = 60191;
  static constexpr unsigned kIdleTimer = 1;
  static constexpr int kButtonGap = 4;

  explicit CVSTEffectWnd(QWidget* parent = nullptr);
  ~CVSTEffectWnd() override;

  // The slot 0..5 the window plays (an index outside becomes 0).
  void SetSlotIndex(int index);
  int SlotIndex() const { return m_nSlotIndex; }
  // Shows the filter's plug-in: title, size and editor (the editor opens once).
  void AttachEffect();
  void UpdateTitle();
  // Fills `menu` with the plug-in's programs in submenus of 16; the current one checked.
  void BuildProgramMenu(QMenu* menu);
  // Chooses program `commandId` - ID_FIRST_PROGRAM.
  void OnProgram(unsigned commandId);
  // Hides the buttons whose right edge lies beyond the editor's width and moves the row below it.
  void ArrangeButtons(int width, int height);
  // Resizes the window to the editor with one row of buttons below it.
  void OnFitToEditor();

  CVSTHostFilter* VstFilter() const;
  // The editor's size (0 x 0 without one), and the native window the editor was given (0 none).
  QSize EditorSize() const { return m_editorSize; }
  unsigned long EditorParentWindow() const { return m_editorParent; }
  // The window size that holds the editor and the button row.
  QSize FittedSize() const;

  // The generic parameter view (null while the plug-in's own editor is shown or none is loaded),
  // its slider of parameter `index` (0..1000 for the plug-in's 0..1) and the text beside it.
  QScrollArea* ParameterView() const { return m_paramView; }
  QSlider* ParameterSlider(int index) const;
  QString ParameterText(int index) const;
  static constexpr int kParameterSteps = 1000;

  // The VST key code of a key event: character, virtual key and modifiers.
  struct KeyCode {
    int character = 0;
    int virtualKey = 0;
    int modifiers = 0;
  };
  static KeyCode MakeKeyCode(int windowsKey, Qt::KeyboardModifiers modifiers);
  // The Windows virtual-key code of a Qt key (0 for none).
  static int WindowsVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers);

  // The six slot windows the slot commands opened (none when closed).
  static CVSTEffectWnd* SlotWindow(int slot);

  // Shows the window, unless the plug-in browser it opened with was cancelled: then nothing was
  // chosen for it to show, and it closes instead.
  void BringToTop() override;

  void DialogToFilter() override {}
  void FilterToDialog() override {}
  void RunFilter() override { RunSequence(); }
  void Preview() override { PreviewSequence(); }

 protected:
  bool OnInitDialog() override;
  void OnTimer(unsigned id) override;
  void OnDestroy() override;
  void PostNcDestroy() override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Sends the key to the plug-in; true when it took it.
  bool SendKey(QKeyEvent* event, bool down);
  // The editor's size from effEditGetRect (unchanged when the plug-in gives none).
  void ComputeWindowRect();
  void OnPrograms();
  void CloseEditor();
  int ButtonRowHeight() const;
  // Embedding hands the editor an X11 window: only the xcb platform has one.
  static bool CanEmbed();
  void BuildParameterView(CEffect* plugin);
  void DropParameterView();
  // Moves the sliders to the plug-in's values and rereads every display text.
  void RefreshParameterView();
  void RefreshParameterText(int index);

  std::string m_strTitle;
  int m_nSlotIndex = -1;
  QSize m_editorSize;
  CEffect* m_pEffect = nullptr;
  QWidget* m_editor = nullptr;
  QLabel* m_noEditor = nullptr;
  unsigned long m_editorParent = 0;
  bool m_editorOpen = false;
  bool m_fitPosted = false;
  // The plug-in browser the window opened with was cancelled and no plug-in is loaded.
  bool m_bNothingChosen = false;
  struct ParameterRow {
    QSlider* slider = nullptr;
    QLabel* text = nullptr;
  };
  QScrollArea* m_paramView = nullptr;
  std::vector<ParameterRow> m_paramRows;
  bool m_fillingParams = false;
};

// The dialog chain's VST node: a window for slot type - 75 (outside 0..5: 0), shown, whose filter
// becomes the node's (externally owned, live display on). Null when no plug-in was loaded.
CVxFilter* MakeVstNodeFilter(int type);
// Registers the window as the dialog of types 73 and 75..80 and the filter's editor hook.
void RegisterVstWindows();
