/*
 * Keeps the process's one pointer to the main frame, null until it is set, and converts command
 * keys into shortcuts and display text.
 */
#include "ui/MainFrameInterface.h"

#include "resources/Commands.h"

namespace ui {

namespace {
IMainFrame* g_frame = nullptr;
}

IMainFrame* MainFrame() { return g_frame; }
void SetMainFrame(IMainFrame* frame) { g_frame = frame; }

QList<QKeySequence> CommandShortcuts(unsigned id) {
  QList<QKeySequence> keys;
  if (const resources::Command* command = resources::FindCommand(id)) {
    for (const std::string& key : resources::CommandKeys(*command))
      keys.push_back(QKeySequence(QString::fromStdString(key), QKeySequence::PortableText));
  }
  return keys;
}

QString KeyText(const QKeySequence& key) {
  // Only a single key press is handled here: keypad plus reads "Num +", while longer sequences
  // take Qt's own text.
  if (key.count() == 1 && (key[0].keyboardModifiers() & Qt::KeypadModifier)) {
    const QKeyCombination plain(key[0].keyboardModifiers() & ~Qt::KeypadModifier, key[0].key());
    return "Num " + QKeySequence(plain).toString(QKeySequence::NativeText);
  }
  return key.toString(QKeySequence::NativeText);
}

}  // namespace ui
