#pragma once
// The help window: our own pages, one per help topic, shown in a QTextBrowser. WinHelp requests
// (F1 in a dialog, the Help menu) map their data to a topic (CommandTables.h) and open the window
// at that page; command 3 opens the contents.
#include <QTextBrowser>

#include <string>

namespace app {

// The page on restoring a recording (Help's "Restoring a Recording" and its demo item).
inline constexpr unsigned kRestoringHelpTopic = 1021;

struct HelpTopic {
  const char* title;
  const char* text;
};
// The page text of a topic, or null for a topic without a page.
const HelpTopic* FindHelpTopic(unsigned topic);
// The HTML of a topic's page (unknown topics show the default page), and of the contents page.
std::string HelpPageHtml(unsigned topic);
std::string HelpContentsHtml();

class CHelpWindow : public QTextBrowser {
  Q_OBJECT
 public:
  // The one help window, made on first use; 0 shows the contents.
  static CHelpWindow* ShowTopic(unsigned topic, QWidget* owner);
  static CHelpWindow* Instance();
  unsigned CurrentTopic() const { return m_topic; }

 private:
  explicit CHelpWindow(QWidget* owner);
  void Show(unsigned topic);
  unsigned m_topic = 0;
};

}  // namespace app
