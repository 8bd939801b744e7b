/*
 * Runs the record-restoration wizard's modal dialogs and hands their results back as integers. A
 * caller goes through one of two replaceable runners at the end, which builds the dialog, runs it
 * and returns the answer or the chosen row. Question texts are first stored as plain strings and
 * reach the widgets only when the dialog initialises, so they must be set before DoModal. The
 * record type list remembers its last row in the profile between runs.
 */
#include "app/WizardDialogs.h"

#include <QFont>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/Help.h"
#include "platform/Profile.h"
#include "platform/Window.h"

namespace app {

namespace {

constexpr unsigned kStep3Template = 1981;
constexpr unsigned kQuestionId = 4076;
constexpr unsigned kExplanationId = 4077;
constexpr unsigned kOverviewLinkId = 4082;
constexpr unsigned kStepLinkId = 4083;
constexpr unsigned kListId = 4080;
constexpr unsigned kIntroId = 4081;
constexpr const char* kWizardSection = "Wizard";

// The row number is what the profile stores and the list runner returns, so reordering these
// entries changes the meaning of rows already saved.
const char* const kRecordTypes[] = {"33 1/3 RPM Vinyl LP",    "45 RPM Record",          "78 RPM Electrical Record",
                                    "78 RPM Acoustic Record", "80 RPM Acoustic Record", "160 RPM Cylinder Record"};

// A link text as the dialogs store it ("<a>text</a>") shown by a label that reports the click.
QString LinkHtml(const std::string& text) {
  QString html = QString::fromStdString(text);
  // Plain text is wrapped in an anchor first. The bare anchor then gains an href, because a Qt
  // label reports clicks only for anchors that have one; the target itself is never used.
  if (!html.contains("<a")) html = "<a>" + html + "</a>";
  html.replace("<a>", "<a href=\"#\">");
  return html;
}

QLabel* AddLink(ui::CDialog* dialog, unsigned id, const std::string& text, unsigned topic) {
  QLabel* link = dialog->AddStatic(id, "");
  link->setTextFormat(Qt::RichText);
  link->setText(LinkHtml(text));
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // The topic is kept as a property and read at the time of the click, so a dialog can change it
  // after the link is made, as CStepOneDlg does when it initialises.
  link->setProperty("helpTopic", topic);
  QObject::connect(link, &QLabel::linkActivated, dialog,
                   [dialog, link] { ShowWizardHelp(link->property("helpTopic").toUInt(), dialog); });
  return link;
}

QFont ArialPoints(int points) {
  QFont font("Arial");
  font.setPointSize(points);
  return font;
}

}  // namespace

void ShowWizardHelp(unsigned topic, QWidget* owner) { CHelpWindow::ShowTopic(topic, owner); }

// ---------------------------------------------------------------- question step

CStepOneDlg::CStepOneDlg(unsigned templateId, QWidget* parent) : ui::CDialogEx(templateId, parent) {
  setWindowTitle("Record Restoration Step One");
  m_question = AddStatic(kQuestionId, "");
  m_question->setWordWrap(true);
  m_question->setFont(ArialPoints(12));
  m_explanation = AddStatic(kExplanationId, "");
  m_explanation->setWordWrap(true);
  m_explanation->setFont(ArialPoints(10));
  m_first = AddButton(kWizardFirstAnswer, "");
  m_second = AddButton(kWizardSecondAnswer, "");
  QPushButton* cancel = AddButton(platform::IDCANCEL, "Cancel");
  m_overview = AddLink(this, kOverviewLinkId, "Wizard Overview", kWizardOverviewTopic);
  // Text and topic are placeholders: OnInitDialog sets the real topic and, if one was given, the
  // link text.
  m_stepHelp = AddLink(this, kStepLinkId, "Step Help", 0);
  // The answer's id is also the dialog's result, so DoModal tells the caller which button was
  // pressed.
  OnCommandId(kWizardFirstAnswer, [this] { EndDialog(kWizardFirstAnswer); });
  OnCommandId(kWizardSecondAnswer, [this] { EndDialog(kWizardSecondAnswer); });
  SetDefID(kWizardFirstAnswer);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_question);
  layout->addWidget(m_explanation);
  layout->addSpacing(12);
  // Stretches on both sides: a lone answer button stands in the middle.
  auto* answers = new QHBoxLayout;
  answers->addStretch();
  answers->addWidget(m_first);
  answers->addWidget(m_second);
  answers->addStretch();
  layout->addLayout(answers);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_overview);
  bottom->addWidget(m_stepHelp);
  bottom->addStretch();
  bottom->addWidget(cancel);
  layout->addLayout(bottom);
  setMinimumWidth(460);
}

void CStepOneDlg::SetStep(const std::string& question, const std::string& explanation, const std::string& first,
                          const std::string& second, unsigned helpTopic) {
  // Only stores the values; OnInitDialog moves them into the widgets, so a call made while the
  // dialog is already showing changes no text.
  m_questionText = question;
  m_explanationText = explanation;
  m_firstText = first;
  m_secondText = second;
  m_helpTopic = helpTopic;
}

bool CStepOneDlg::OnInitDialog() {
  ui::CDialogEx::OnInitDialog();
  m_first->setText(QString::fromStdString(m_firstText));
  m_second->setText(QString::fromStdString(m_secondText));
  m_question->setText(QString::fromStdString(m_questionText));
  m_explanation->setText(QString::fromStdString(m_explanationText));
  // An empty second text makes this a question with a single answer.
  m_second->setVisible(!m_secondText.empty());
  // An empty caption or help link keeps the text the constructor set.
  if (!m_caption.empty()) setWindowTitle(QString::fromStdString(m_caption));
  if (!m_helpLink.empty()) m_stepHelp->setText(LinkHtml(m_helpLink));
  m_stepHelp->setProperty("helpTopic", m_helpTopic);
  // Topic 0 means the step has no page of its own. Its link disappears, while the help key falls
  // back to the overview topic.
  m_stepHelp->setVisible(m_helpTopic != 0);
  return true;
}

bool CStepOneDlg::OnHelpKey() {
  ShowWizardHelp(m_helpTopic ? m_helpTopic : kWizardOverviewTopic, this);
  return true;
}

// ---------------------------------------------------------------- record type list

CStep3Dlg::CStep3Dlg(QWidget* parent) : ui::CDialogEx(kStep3Template, parent) {
  setWindowTitle("Record Restoration Step Three");
  QLabel* intro = AddStatic(
      kIntroId, "Step 3 removes surface hiss form the recording.\r\nSelect the record type from the list below.");
  intro->setFont(ArialPoints(12));
  intro->setWordWrap(true);
  m_list = AddListBox(kListId);
  QPushButton* ok = AddButton(platform::IDOK, "OK");
  QPushButton* cancel = AddButton(platform::IDCANCEL, "Cancel");
  QLabel* overview = AddLink(this, kOverviewLinkId, "Wizard Overview", kWizardOverviewTopic);
  QLabel* stepHelp = AddLink(this, kStepLinkId, "Step 3 Help", kWizardStep3Topic);
  // A double click on a record type chooses it.
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { SendCommand(platform::IDOK); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addWidget(m_list);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(overview);
  bottom->addWidget(stepHelp);
  bottom->addStretch();
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  layout->addLayout(bottom);
  setMinimumWidth(420);
}

bool CStep3Dlg::OnInitDialog() {
  ui::CDialogEx::OnInitDialog();
  // With nothing stored yet the first record type is preselected.
  m_selection = platform::GetProfileInt(kWizardSection, "Step3", 0);
  m_list->clear();
  for (const char* type : kRecordTypes) m_list->addItem(type);
  // The stored number may not fit the list: with six types rows 0 to 5 are valid, and OnOK can
  // have written -1. Such a value selects nothing here.
  if (m_selection >= 0 && m_selection < m_list->count()) m_list->setCurrentRow(m_selection);
  m_list->setFocus();
  return true;
}

void CStep3Dlg::OnOK() {
  // The current row is -1 when none is selected. The member is set before the dialog ends, since
  // the runner reads it after DoModal.
  m_selection = m_list->currentRow();
  platform::WriteProfileInt(kWizardSection, "Step3", m_selection);
  EndDialog(platform::IDOK);
}

// ---------------------------------------------------------------- runners

WizardQuestionRunner& WizardQuestions() {
  // Built on the first call and returned by reference, so assigning to the result replaces the
  // runner for later questions.
  static WizardQuestionRunner runner = [](const WizardQuestion& q) {
    CStepOneDlg dialog(q.templateId);
    // Texts, caption and link all have to be in place before DoModal, which initialises the dialog
    // from them.
    dialog.SetStep(q.question, q.hint, q.first, q.second, q.helpTopic);
    dialog.m_caption = q.caption;
    dialog.m_helpLink = q.helpLink;
    return dialog.DoModal();
  };
  return runner;
}

WizardListRunner& WizardRecordTypeList() {
  static WizardListRunner runner = [] {
    CStep3Dlg dialog;
    // Cancel gives -1, and so does OK with no row selected, so a caller cannot tell the two apart.
    return dialog.DoModal() == platform::IDOK ? dialog.m_selection : -1;
  };
  return runner;
}

}  // namespace app
