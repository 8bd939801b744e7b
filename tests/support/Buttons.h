#pragma once
// Pressing a window's buttons as a user does: a left click on the real button, which must be shown
// and enabled, since a user could not press it otherwise.
#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/Dialog.h"

namespace vxtest {

inline void ClickButton(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible()) << button->text().toStdString() << " is hidden";
  ASSERT_TRUE(button->isEnabled()) << button->text().toStdString() << " is greyed";
  QTest::mouseClick(button, Qt::LeftButton);
}

// The button a dialog registered under `id`.
inline void ClickButton(ui::CDialog* dialog, unsigned id) {
  auto* button = qobject_cast<QAbstractButton*>(dialog->GetDlgItem(id));
  ASSERT_NE(button, nullptr) << "no button " << id;
  ClickButton(button);
}

}  // namespace vxtest
