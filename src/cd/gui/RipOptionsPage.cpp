/*
 * Builds the rip options page, fills it from the settings record and the profile, and copies it
 * back when Apply is called. RebuildTemplate derives the template text and the example from the
 * order and checks of the parts list and from the separator; it runs after a part changes, a
 * separator is clicked or Move Up is used. The template can also be typed by hand, so it is saved
 * as a value of its own, and the next rebuild replaces what was typed. The signals are connected
 * after the widgets are filled, so loading does not emit Modified.
 */
#include "cd/gui/RipOptionsPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "cd/RipSession.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"

namespace cdgui {

namespace {
constexpr const char* kSection = "CDRip";
// Fallback texts for the keys Format1 to Format4, by position: a profile without them opens with
// these four parts in this order, all unchecked.
const char* const kDefaultParts[] = {"<Track>", "<Title>", "<Artist>", "<Album>"};
}  // namespace

CCDRipOptions::CCDRipOptions(QWidget* parent) : QWidget(parent) {
  const CVxGlobals& g = GetGlobals();
  auto* layout = new QVBoxLayout(this);
  QGroupBox* after = new QGroupBox("After Ripping", this);
  auto* afterLayout = new QVBoxLayout(after);
  m_openFiles = new QCheckBox("Open files after ripping", after);
  m_createPlaylist = new QCheckBox("Create playlist after ripping", after);
  m_overwrite = new QCheckBox("Overwrite existing files", after);
  for (QCheckBox* box : {m_openFiles, m_createPlaylist, m_overwrite}) afterLayout->addWidget(box);
  layout->addWidget(after);

  QGroupBox* reading = new QGroupBox("Reading", this);
  auto* readLayout = new QGridLayout(reading);
  m_jitter = new QCheckBox("Use jitter correction", reading);
  m_limitSpeed = new QCheckBox("Limit ripping speed", reading);
  m_factor = new QComboBox(reading);
  // Row x - 1 holds factor x. The loading code below and Apply convert between the two by that
  // offset, so the list must start at 1X and have no gaps.
  for (int x = 1; x <= 12; ++x) m_factor->addItem(QString("%1X").arg(x));
  readLayout->addWidget(m_jitter, 0, 0, 1, 2);
  readLayout->addWidget(m_limitSpeed, 1, 0);
  readLayout->addWidget(m_factor, 1, 1);
  layout->addWidget(reading);

  QGroupBox* naming = new QGroupBox("File Names", this);
  auto* nameLayout = new QGridLayout(naming);
  m_parts = new QListWidget(naming);
  m_parts->setSelectionMode(QAbstractItemView::SingleSelection);
  // Room for six text lines plus the frame at top and bottom and 8 pixels to spare.
  m_parts->setMaximumHeight(m_parts->fontMetrics().height() * 6 + 2 * m_parts->frameWidth() + 8);
  m_moveUp = new QPushButton("Move Up", naming);
  nameLayout->addWidget(m_parts, 0, 0, 3, 1);
  nameLayout->addWidget(m_moveUp, 0, 1);
  auto* separators = new QGroupBox("Separator", naming);
  auto* sepLayout = new QHBoxLayout(separators);
  auto* group = new QButtonGroup(this);
  const char* names[] = {"Dash", "Space", "Comma"};
  for (int i = 0; i < 3; ++i) {
    m_separators[i] = new QRadioButton(names[i], separators);
    // The id is the index in m_separators, which is also the number stored in the profile.
    group->addButton(m_separators[i], i);
    sepLayout->addWidget(m_separators[i]);
  }
  nameLayout->addWidget(separators, 1, 1);
  nameLayout->addWidget(new QLabel("Template:", naming), 3, 0, 1, 2);
  m_template = new QLineEdit(naming);
  nameLayout->addWidget(m_template, 4, 0, 1, 2);
  nameLayout->addWidget(new QLabel("Example:", naming), 5, 0, 1, 2);
  m_example = new QLabel(naming);
  nameLayout->addWidget(m_example, 6, 0, 1, 2);
  layout->addWidget(naming);
  layout->addStretch(1);

  // Opening: the settings record's values; a factor below 1 opens as 4X.
  m_openFiles->setChecked(g.OpenFiles != 0);
  m_createPlaylist->setChecked(g.CreatePlaylist != 0);
  m_overwrite->setChecked(g.OverwriteFiles != 0);
  m_jitter->setChecked(g.Jitter != 0);
  m_limitSpeed->setChecked(g.LimitSpeed != 0);
  // The 4 goes into the shared settings record itself, not just into the widget. Factors above 12
  // have no row and show the last one: 20 gives min(20, 12) - 1 = row 11, 12X, and Apply then
  // stores 12.
  if (GetGlobals().LimitFactor < 1) GetGlobals().LimitFactor = 4;
  m_factor->setCurrentIndex(std::min(GetGlobals().LimitFactor, 12) - 1);
  m_factor->setEnabled(m_limitSpeed->isChecked());
  for (int i = 0; i < 4; ++i) {
    const std::string key = "Format" + std::to_string(i + 1);
    // Passing the list to the constructor appends the item and makes the list its owner.
    auto* item = new QListWidgetItem(QString::fromStdString(platform::GetProfileString(kSection, key, kDefaultParts[i])), m_parts);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(platform::GetProfileInt(kSection, key + "ck", 0) ? Qt::Checked : Qt::Unchecked);
  }
  // Apply writes this key with the same spelling; changing it in one place would lose the saved
  // choice. A number outside 0..2 selects Dash.
  const int separator = platform::GetProfileInt(kSection, "Seperator", 0);
  m_separators[separator >= 0 && separator <= 2 ? separator : 0]->setChecked(true);
  // The example label stays empty until the first RebuildTemplate. A rebuild here would replace a
  // saved template that was typed by hand.
  m_template->setText(QString::fromStdString(g.Format));

  connect(m_limitSpeed, &QCheckBox::toggled, this, [this](bool on) {
    m_factor->setEnabled(on);
    emit Modified();
  });
  connect(m_factor, &QComboBox::activated, this, &CCDRipOptions::Modified);
  // itemChanged covers the check marks, so checking or unchecking a part rebuilds the template at
  // once.
  connect(m_parts, &QListWidget::itemChanged, this, [this] {
    RebuildTemplate();
    emit Modified();
  });
  connect(group, &QButtonGroup::idClicked, this, [this] {
    RebuildTemplate();
    emit Modified();
  });
  connect(m_moveUp, &QPushButton::clicked, this, [this] { MoveUp(); });
  for (QCheckBox* box : {m_openFiles, m_createPlaylist, m_overwrite, m_jitter})
    connect(box, &QCheckBox::toggled, this, &CCDRipOptions::Modified);
  // textEdited reports typing but not setText, so the text written by RebuildTemplate does not
  // come back through here.
  connect(m_template, &QLineEdit::textEdited, this, &CCDRipOptions::Modified);
}

int CCDRipOptions::Separator() const {
  for (int i = 0; i < 3; ++i)
    if (m_separators[i]->isChecked()) return i;
  // With no button checked the answer is 0, Dash, the same fallback as when loading.
  return 0;
}

void CCDRipOptions::RebuildTemplate() {
  std::vector<NameTemplatePart> parts;
  // Unchecked parts are passed too, with their flag off; RebuildNameTemplate gets the whole list
  // in row order.
  for (int i = 0; i < m_parts->count(); ++i)
    parts.push_back({m_parts->item(i)->text().toStdString(), m_parts->item(i)->checkState() == Qt::Checked});
  std::string example;
  m_template->setText(QString::fromStdString(RebuildNameTemplate(parts, Separator(), &example)));
  m_example->setText(QString::fromStdString(example));
}

void CCDRipOptions::MoveUp() {
  const int row = m_parts->currentRow();
  // The first row cannot move up and returns before the rebuild. With no current row (-1) nothing
  // moves, but the template is still rebuilt.
  if (row == 0) return;
  if (row > 0 && m_parts->item(row)->isSelected()) {
    // The list's signals are held while the item is out, so no handler sees a list of three parts;
    // the one rebuild follows the move.
    const QSignalBlocker quiet(m_parts);
    QListWidgetItem* item = m_parts->takeItem(row);
    m_parts->insertItem(row - 1, item);
    m_parts->setCurrentItem(item);
  }
  RebuildTemplate();
}

void CCDRipOptions::Apply() {
  CVxGlobals& g = GetGlobals();
  g.OpenFiles = m_openFiles->isChecked();
  g.CreatePlaylist = m_createPlaylist->isChecked();
  g.OverwriteFiles = m_overwrite->isChecked();
  g.Jitter = m_jitter->isChecked();
  g.LimitSpeed = m_limitSpeed->isChecked();
  // A combo box without a current row reports -1, which is stored as 4, the same default as on
  // opening.
  g.LimitFactor = m_factor->currentIndex() >= 0 ? m_factor->currentIndex() + 1 : 4;
  // The order is saved by renumbering the rows: with <Title> moved above <Track>, Format1 becomes
  // <Title> and Format2 <Track>. The check mark has to be written under the same number as its
  // text.
  for (int i = 0; i < m_parts->count(); ++i) {
    const std::string key = "Format" + std::to_string(i + 1);
    platform::WriteProfileString(kSection, key, m_parts->item(i)->text().toStdString());
    platform::WriteProfileInt(kSection, key + "ck", m_parts->item(i)->checkState() == Qt::Checked ? 1 : 0);
  }
  platform::WriteProfileInt(kSection, "Seperator", Separator());
  // The template as the user left it: it may have been typed by hand.
  g.Format = m_template->text().toStdString();
  g.SaveSettings();
}

}  // namespace cdgui
