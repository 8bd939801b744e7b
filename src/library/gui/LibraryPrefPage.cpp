/*
 * Builds a settings page from the global settings and writes it back on request. The constructor
 * copies the settings into the widgets, which then hold the user's edits until Apply copies them
 * to the globals. The folder format is stored as two parallel four-character strings, one giving
 * the row order as digits and one the ticks. The list widget is the working copy of both, and the
 * preview line is rebuilt from it after the fill, a tick or a move.
 */
#include "library/gui/LibraryPrefPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <vector>

#include "library/gui/LibraryDialogs.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/DirDialog.h"
#include "ui/PathFileDialog.h"

namespace libgui {

namespace {
// A text's index is the digit stored for it in Fmtlist, so "2031" lists Artist, Title, Genre,
// Album. The constructor goes from digit to text and Apply from text back to digit, so the four
// texts must stay distinct.
const char* const kFormatTexts[4] = {"<Title>", "<Album>", "<Artist>", "<Genre>"};
}

std::string FolderFormatPreview(const std::vector<std::pair<std::string, bool>>& rows) {
  std::string preview;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].second) continue;
    preview += rows[i].first;
    // The slash depends on the row's place among all rows, not among the ticked ones. Artist
    // ticked, Album not, Title ticked and Genre last and not ticked give "<Artist>/<Title>/".
    if (i + 1 != rows.size()) preview += "/";
  }
  return preview;
}

CTuneLibPrefDlg::CTuneLibPrefDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("TuneLibraryPage");
  const CVxGlobals& g = GetGlobals();
  auto* layout = new QVBoxLayout(this);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(new QLabel("Tune Library path", this));
  m_path = new QLineEdit(ui::ShownPath(g.TuneDBPath), this);
  pathRow->addWidget(m_path, 1);
  auto* browse = new QPushButton("Browse...", this);
  pathRow->addWidget(browse);
  layout->addLayout(pathRow);

  auto* props = new QGroupBox("Track Properties", this);
  auto* pl = new QGridLayout(props);
  m_useTags = new QCheckBox("Use tags for track properties (MP3, WMA, flac, ogg)", props);
  m_useTags->setChecked(g.UseTagInfo != 0);
  pl->addWidget(m_useTags, 0, 0, 1, 2);
  pl->addWidget(new QLabel("If Tag information is not found the properties will be taken from the path as follows:", props),
                1, 0, 1, 2);
  m_format = new QListWidget(props);
  // Four rows of the list's font and its frame.
  m_format->setMaximumHeight(m_format->fontMetrics().height() * 5 + 2 * m_format->frameWidth() + 8);
  for (int i = 0; i < 4; ++i) {
    const char code = g.Fmtlist[i];
    // Keeps the index into kFormatTexts within 0 to 3; any other character adds no row.
    if (code < '0' || code > '3') continue;
    auto* item = new QListWidgetItem(kFormatTexts[code - '0'], m_format);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(g.FmtCheck[i] == '1' ? Qt::Checked : Qt::Unchecked);
  }
  pl->addWidget(m_format, 2, 0);
  auto* up = new QPushButton("Move Up", props);
  pl->addWidget(up, 2, 1, Qt::AlignTop);
  m_preview = new QLineEdit(props);
  m_preview->setReadOnly(true);
  pl->addWidget(m_preview, 3, 0, 1, 2);
  m_dupes = new QCheckBox("Check for duplicate file names when adding new files to Library", props);
  m_dupes->setChecked(g.CheckForDupes != 0);
  pl->addWidget(m_dupes, 4, 0, 1, 2);
  m_bwf = new QCheckBox("Use BWF Info", props);
  m_bwf->setChecked(g.UseBWFHeader != 0);
  pl->addWidget(m_bwf, 5, 0, 1, 2);
  layout->addWidget(props);

  auto* mf = new QGroupBox("Playback with the multifilter", this);
  auto* ml = new QVBoxLayout(mf);
  // Both buttons share the group box as parent, which makes them exclusive, so setting one at load
  // and reading m_keepPreset in Apply is enough.
  m_usePreset = new QRadioButton("Use preset from the Tune Library", mf);
  m_keepPreset = new QRadioButton("Do not change the preset", mf);
  (g.DontUseMFPreset ? m_keepPreset : m_usePreset)->setChecked(true);
  ml->addWidget(m_usePreset);
  ml->addWidget(m_keepPreset);
  layout->addWidget(mf);
  m_repeat = new QCheckBox("Continuous playback - Repeats selected tracks when playing ", this);
  m_repeat->setChecked(g.RepeatPlayback != 0);
  layout->addWidget(m_repeat);
  auto* titles = new QHBoxLayout;
  titles->addWidget(new QLabel("Customize column header titles:", this));
  auto* edit = new QPushButton("Edit", this);
  titles->addWidget(edit);
  titles->addStretch(1);
  layout->addLayout(titles);
  layout->addStretch(1);

  // Connected after the rows are filled, so the fill does not rebuild the preview row by row; the
  // call at the end of the constructor does it once.
  connect(m_format, &QListWidget::itemChanged, this, [this] { UpdatePreview(); });
  connect(up, &QPushButton::clicked, this, [this] { MoveUp(); });
  connect(edit, &QPushButton::clicked, this, [this] {
    CEditTuneHdrs dialog(this);
    dialog.DoModal();
  });
  connect(browse, &QPushButton::clicked, this, [this] {
    ui::CDirDialog picker(ui::PathFromShown(m_path->text()), "All Files (*.*)|*.*||", this);
    picker.setWindowTitle(QString::fromStdString(platform::LoadString(IDS_LIBRARY_CHOOSE_LIBRARY_FOLDER)));
    if (picker.DoModal() != platform::IDOK) return;
    // Trailing slashes go, but the last character stays so that the root survives: "/music//"
    // becomes "/music" and "/" stays "/".
    std::string folder = picker.GetPath();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    m_path->setText(ui::ShownPath(folder));
  });
  UpdatePreview();
}

void CTuneLibPrefDlg::UpdatePreview() {
  std::vector<std::pair<std::string, bool>> rows;
  for (int i = 0; i < m_format->count(); ++i)
    rows.emplace_back(m_format->item(i)->text().toStdString(), m_format->item(i)->checkState() == Qt::Checked);
  m_preview->setText(QString::fromStdString(FolderFormatPreview(rows)));
}

void CTuneLibPrefDlg::MoveUp() {
  const int row = m_format->currentRow();
  // A list can have a current row that is not selected; the move needs both, so that it acts on
  // the row the user sees highlighted.
  if (row < 0 || !m_format->currentItem()->isSelected()) {
    platform::MessageBox("Select an row in the list first", "No Selection");
    return;
  }
  if (row == 0) return;
  // takeItem gives up the list's ownership and insertItem takes it back, so the same item, with
  // its tick, moves up one place.
  QListWidgetItem* item = m_format->takeItem(row);
  m_format->insertItem(row - 1, item);
  // Taking the item out shifts the current row to a neighbour. Setting it again lets repeated
  // clicks carry the same row upwards.
  m_format->setCurrentItem(item);
  // Moving a row does not send itemChanged, so the preview has to be refreshed here.
  UpdatePreview();
}

bool CTuneLibPrefDlg::Apply() {
  CVxGlobals& g = GetGlobals();
  g.TuneDBPath = ui::PathFromShown(m_path->text());
  g.UseTagInfo = m_useTags->isChecked();
  g.CheckForDupes = m_dupes->isChecked();
  g.DontUseMFPreset = m_keepPreset->isChecked();
  g.RepeatPlayback = m_repeat->isChecked();
  g.UseBWFHeader = m_bwf->isChecked();
  // Four characters and a closing zero each. A row that is not there keeps its default digit and
  // no tick.
  char codes[5] = {'0', '1', '2', '3', 0}, checks[5] = {'0', '0', '0', '0', 0};
  // Rows Artist and Album ticked, then Title and Genre not ticked, give the codes "2103" and the
  // checks "1100".
  for (int i = 0; i < m_format->count() && i < 4; ++i) {
    if (m_format->item(i)->checkState() == Qt::Checked) checks[i] = '1';
    const std::string text = m_format->item(i)->text().toStdString();
    for (int c = 0; c < 4; ++c)
      if (text == kFormatTexts[c]) codes[i] = static_cast<char>('0' + c);
  }
  // Five characters are copied so that the closing zero goes along.
  std::copy(codes, codes + 5, g.Fmtlist);
  std::copy(checks, checks + 5, g.FmtCheck);
  return true;
}

}  // namespace libgui
