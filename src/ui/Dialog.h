#pragma once
// The base of every dialog: the services the program's dialogs are written against.
//  - Controls are registered under their resource ids; GetDlgItem(id) finds them, and user actions
//    arrive as commands (id, notification code) at OnCommand or at handlers mapped per id.
//  - Data exchange: DoDataExchange lists the controls and members (DDX_* / DDV_*); UpdateData(true)
//    reads and validates, showing the class library's validation message and putting the focus on
//    the offending control; UpdateData(false) fills the controls. No control notification reaches
//    the dialog while data is exchanged.
//  - SetTimer/KillTimer/OnTimer, window messages posted from any thread to OnMessage, accelerators,
//    and the keys of a Windows dialog: Enter runs the default button (or IDOK), Escape and the close
//    box run IDCANCEL.
// Layouts are built in code by each dialog from the controls it adds.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "ui/WinMessages.h"

class QButtonGroup;
class QTimer;

namespace ui {

class CDialog;
class CNumEdit;
class CSliderCtrl;
class CScrollBarCtrl;

// A static control without an id of its own.
inline constexpr unsigned IDC_STATIC = 0xFFFF;

class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, bool saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  // Notes the control the next validation belongs to (for the focus after a failure).
  QWidget* PrepareCtrl(unsigned id);
  QWidget* PrepareEditCtrl(unsigned id);
  // Ends the exchange: the focus goes to the last prepared control and UpdateData returns false.
  [[noreturn]] void Fail();

  CDialog* m_pDlgWnd;
  bool m_bSaveAndValidate;
  unsigned m_idLastControl = 0;
  bool m_bEditLastControl = false;
};

void DDX_Check(CDataExchange* pDX, unsigned id, int& value);
// The radio group that starts at `firstId`: the index of the checked button, -1 for none.
void DDX_Radio(CDataExchange* pDX, unsigned firstId, int& value);
void DDX_Text(CDataExchange* pDX, unsigned id, int& value);
void DDX_Text(CDataExchange* pDX, unsigned id, unsigned& value);
void DDX_Text(CDataExchange* pDX, unsigned id, double& value);
void DDX_Text(CDataExchange* pDX, unsigned id, std::string& value);
// A file or folder path: the edit shows its bytes that are not UTF-8 escaped ("case\xFF"), and a
// text typed so is taken back as those bytes (platform::PathFromShownText).
void DDX_Path(CDataExchange* pDX, unsigned id, std::string& path);
void DDX_CBIndex(CDataExchange* pDX, unsigned id, int& index);
void DDX_CBString(CDataExchange* pDX, unsigned id, std::string& value);
void DDX_LBIndex(CDataExchange* pDX, unsigned id, int& index);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minimum, int maximum);
void DDV_MinMaxUInt(CDataExchange* pDX, unsigned value, unsigned minimum, unsigned maximum);
void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minimum, double maximum);
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int count);

class CDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CDialog(unsigned templateId, QWidget* parent = nullptr);
  ~CDialog() override;

  unsigned GetTemplateId() const { return m_templateId; }

  // Modal: initialises once and runs until EndDialog; returns the EndDialog value.
  virtual int DoModal();
  // Modeless: initialises and shows the window. False when it already exists or was destroyed.
  virtual bool Create(QWidget* parent = nullptr);
  void EndDialog(int result);
  // Destroys a modeless window: OnDestroy, hide, handle dead, then PostNcDestroy.
  void DestroyWindow();
  bool IsWindowAlive() const { return m_initialised && !m_destroyed; }

  // The window as core code sees it (Post/Send of window messages).
  platform::HWND GetSafeHwnd() const { return m_hwnd; }
  bool PostMessage(uint32_t msg, platform::WPARAM wParam = 0, platform::LPARAM lParam = 0);
  platform::LRESULT SendMessage(uint32_t msg, platform::WPARAM wParam = 0, platform::LPARAM lParam = 0);

  // Controls by id.
  QWidget* GetDlgItem(unsigned id) const;
  template <class T>
  T* GetDlgItemAs(unsigned id) const {
    return qobject_cast<T*>(GetDlgItem(id));
  }
  unsigned GetDlgCtrlID(const QWidget* control) const;
  void RegisterControl(unsigned id, QWidget* control);
  std::vector<unsigned> ControlIds() const;

  QPushButton* AddButton(unsigned id, const std::string& text);
  QCheckBox* AddCheckBox(unsigned id, const std::string& text);
  // `groupStart` begins a new group of mutually exclusive radio buttons.
  QRadioButton* AddRadioButton(unsigned id, const std::string& text, bool groupStart = false);
  QLineEdit* AddEdit(unsigned id);
  CNumEdit* AddNumEdit(unsigned id);
  QComboBox* AddComboBox(unsigned id, bool editable = false);
  QListWidget* AddListBox(unsigned id);
  QLabel* AddStatic(unsigned id, const std::string& text);
  QGroupBox* AddGroupBox(unsigned id, const std::string& text);
  CSliderCtrl* AddSlider(unsigned id, Qt::Orientation orientation);
  CScrollBarCtrl* AddScrollBar(unsigned id, Qt::Orientation orientation);
  QProgressBar* AddProgress(unsigned id);

  std::string GetDlgItemText(unsigned id) const;
  void SetDlgItemText(unsigned id, const std::string& text);
  int GetDlgItemInt(unsigned id, bool* translated = nullptr, bool isSigned = true) const;
  void SetDlgItemInt(unsigned id, int value, bool isSigned = true);
  bool IsDlgButtonChecked(unsigned id) const;
  void CheckDlgButton(unsigned id, bool checked);
  void CheckRadioButton(unsigned firstId, unsigned lastId, unsigned checkId);
  void EnableDlgItem(unsigned id, bool enable);
  void ShowDlgItem(unsigned id, bool show);

  // The default push button (Enter); IDOK unless set.
  void SetDefID(unsigned id);
  unsigned GetDefID() const { return m_defId; }

  bool UpdateData(bool saveAndValidate = true);
  bool InDataExchange() const { return m_lockoutNotify; }

  // A command as if the control had sent it (a click is BN_CLICKED).
  void SendCommand(unsigned id, unsigned code = BN_CLICKED);
  // Message-map entries: a handler for one control and notification, or for one window message.
  void OnCommandId(unsigned id, std::function<void()> handler, unsigned code = BN_CLICKED);
  void OnMessageId(uint32_t msg, std::function<platform::LRESULT(platform::WPARAM, platform::LPARAM)> handler);

  // Timers: a timer of the same id is replaced.
  void SetTimer(unsigned id, unsigned milliseconds);
  bool KillTimer(unsigned id);
  bool HasTimer(unsigned id) const;

  // Accelerators of the dialog: the key runs the command even when a control has the focus.
  void AddAccelerator(int key, Qt::KeyboardModifiers modifiers, unsigned command);

  // Lets the user move the window by dragging its background (the caption-drag of a background click).
  void DragByBackground();

  // Centres the dialog over `over`, else the application's main window, else the screen.
  void CenterWindow(QWidget* over = nullptr);

  // The numeric edit bound to a slider or scroll bar, or null.
  CNumEdit* FindNumEditFor(const QWidget* scrollControl) const;

 protected:
  virtual bool OnInitDialog();
  virtual void DoDataExchange(CDataExchange* pDX);
  virtual void OnOK();
  virtual void OnCancel();
  // WM_CLOSE: by default the dialog gets IDCANCEL.
  virtual void OnClose();
  // Notifications and commands not mapped with OnCommandId. Returns true when handled.
  virtual bool OnCommand(unsigned id, unsigned code);
  virtual void OnTimer(unsigned id);
  // Window messages not mapped with OnMessageId.
  virtual platform::LRESULT OnMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam);
  // Scroll reports of sliders and scroll bars. The default hands them to the bound numeric edit.
  virtual void OnVScroll(int code, int position, QWidget* control);
  virtual void OnHScroll(int code, int position, QWidget* control);
  // The help key: by default the application's help command with the template id. Returns true
  // when it was answered (it then goes no further).
  virtual bool OnHelpKey();
  // The window is being destroyed (modeless), before it disappears.
  virtual void OnDestroy();
  // After destruction; self-deleting dialogs call deleteLater() here.
  virtual void PostNcDestroy();

 signals:
  // A modeless window has been destroyed (closed); it is deleted later or by its owner.
  void windowDestroyed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // A press on the dialog's own background arrives as WM_LBUTTONDOWN (key flags, client point);
  // activation changes as WM_ACTIVATE (1 active, 0 inactive).
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Every dialog opens whole on its screen (FitIntoScreen).
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  friend class CDataExchange;
  friend void DDX_Radio(CDataExchange*, unsigned, int&);
  void Initialise();
  void Notify(unsigned id, unsigned code);
  void DispatchScroll(QWidget* control, int code, int position);
  platform::LRESULT Dispatch(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam);
  bool HandleAccelerator(QKeyEvent* event);
  std::vector<unsigned> RadioGroupOf(unsigned firstId) const;

  unsigned m_templateId;
  platform::HWND m_hwnd = nullptr;
  bool m_initialised = false;
  bool m_destroyed = false;
  bool m_ending = false;
  bool m_lockoutNotify = false;
  unsigned m_defId = 1;
  std::map<unsigned, QWidget*> m_controls;
  std::vector<unsigned> m_order;                // registration order (the "tab order" of the template)
  std::map<unsigned, unsigned> m_radioGroupOf;  // radio id -> first id of its group
  std::map<unsigned, QButtonGroup*> m_radioGroups;
  std::map<std::pair<unsigned, unsigned>, std::function<void()>> m_commandMap;
  std::map<uint32_t, std::function<platform::LRESULT(platform::WPARAM, platform::LPARAM)>> m_messageMap;
  std::map<unsigned, QTimer*> m_timers;
  struct Accelerator {
    int key;
    Qt::KeyboardModifiers modifiers;
    unsigned command;
  };
  std::vector<Accelerator> m_accelerators;
  unsigned m_lastRadioGroup = 0;
};

using CDialogEx = CDialog;

}  // namespace ui
