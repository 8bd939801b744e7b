#pragma once
// The record-restoration wizard's two modal dialogs: the question step (a question, an
// explanation, one or two answer buttons and help links) and the record-type list of step 3.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <functional>
#include <string>

#include "ui/Dialog.h"

namespace app {

// Results and ids of the question step.
inline constexpr int kWizardFirstAnswer = 4075;
inline constexpr int kWizardSecondAnswer = 4008;
inline constexpr unsigned kWizardOverviewTopic = 1368;
inline constexpr unsigned kWizardStep3Topic = 1371;

class CStepOneDlg : public ui::CDialogEx {
  Q_OBJECT
 public:
  // `templateId`: the question's own template (its help key opens the step's page).
  explicit CStepOneDlg(unsigned templateId = 1980, QWidget* parent = nullptr);

  void SetStep(const std::string& question, const std::string& explanation, const std::string& first,
               const std::string& second, unsigned helpTopic);
  std::string m_caption;
  std::string m_helpLink;  // "<a>text</a>": the text of link 4083

  QLabel* m_question;     // 4076
  QLabel* m_explanation;  // 4077
  QPushButton* m_first;   // 4075
  QPushButton* m_second;  // 4008
  QLabel* m_overview;     // 4082
  QLabel* m_stepHelp;     // 4083

 protected:
  bool OnInitDialog() override;
  bool OnHelpKey() override;

 private:
  std::string m_questionText, m_explanationText, m_firstText, m_secondText;
  unsigned m_helpTopic = 0;
};

class CStep3Dlg : public ui::CDialogEx {
  Q_OBJECT
 public:
  explicit CStep3Dlg(QWidget* parent = nullptr);
  int m_selection = 0;
  QListWidget* m_list;  // 4080

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

// A question the wizard asks: what CStepOneDlg shows; the answer is its DoModal result.
struct WizardQuestion {
  unsigned templateId = 1369;
  std::string question;
  std::string hint;
  std::string first;
  std::string second;
  std::string caption;
  std::string helpLink;
  unsigned helpTopic = 0;
};
// Runs a question (tests answer here): 4075, 4008 or 2.
using WizardQuestionRunner = std::function<int(const WizardQuestion&)>;
WizardQuestionRunner& WizardQuestions();
// Runs the record-type list: the chosen row, or -1 on Cancel.
using WizardListRunner = std::function<int()>;
WizardListRunner& WizardRecordTypeList();

// The help window at a topic (the wizard's links).
void ShowWizardHelp(unsigned topic, QWidget* owner);

}  // namespace app
