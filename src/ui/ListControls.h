#pragma once
// List-view helpers of the music library and the CD dialogs:
//  - CColoredListCtrl: rows striped in two pale colours matched to the highlight colour, the
//    stripes going on below the last row (the CD ripper's track list);
//  - CDrgListCtrl: the CD burner's track list, which takes tracks dropped from the library's list;
//  - CHeaderCtrlEx: the library list's header, which hides and shows columns (hidden ones 18
//    pixels wide behind the visible ones), resizes columns with its own tracking (live, or a divider
//    line that is applied on release) and shows a sort arrow on the sorted column.
#include <QHeaderView>
#include <QPointer>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "settings/VxGlobals.h"

class QRubberBand;

namespace ui {

// ---------------------------------------------------------------- striped list

struct RowColours {
  COLORREF even;
  COLORREF odd;
};
// The two row colours for a highlight colour.
RowColours StripeColours(COLORREF highlight);

class CColoredListCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CColoredListCtrl(QWidget* parent = nullptr);
  // The colours for the widget's current highlight colour; on a dark look (a dark base colour) the
  // stripes are the base and a shade of it towards the highlight, with the look's text colour.
  RowColours Colours() const;

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paintEvent(QPaintEvent* event) override;
};

// ---------------------------------------------------------------- burner track list

// A library track as the burner takes it.
struct DroppedTrack {
  std::string folder;
  std::string file;
  std::string title;
  std::string artist;
  std::string album;
};
// The window a CDrgListCtrl lies on when it takes the library's tracks (the audio CD burner): the
// list finds it with dynamic_cast on its parent window; on any other window a drop does nothing.
// (The library's list is known by its ui::ILibraryTrackSource.)
class ITrackDropTarget {
 public:
  virtual ~ITrackDropTarget() = default;
  // Adds a file with its CD-Text title and artist.
  virtual void AddTrackFile(const std::string& path, const std::string& title, const std::string& artist) = 0;
  // The album artist and album title.
  virtual void SetDiscTexts(const std::string& artist, const std::string& album) = 0;
};

class CDrgListCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CDrgListCtrl(QWidget* parent = nullptr);
  // The drop of tracks from `source`: true when the burner took them.
  bool DropTracksFrom(const QObject* source);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool Accepts(const QObject* source) const;
  ITrackDropTarget* Target() const;
};

// ---------------------------------------------------------------- header with hidden columns

inline constexpr int kMinColumnWidth = 18;

class CHeaderCtrlEx : public QHeaderView {
  Q_OBJECT
 public:
  explicit CHeaderCtrlEx(QWidget* parent = nullptr);

  int GetColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);
  bool GetColumnWidths(int n, int* widths) const;
  bool SetColumnWidths(int n, const int* widths);
  void GetColumnVisibility(int n, int* visible) const;
  void SetColumnVisibility(int n, const int* visible);
  void ShowColumn(int column, bool visible);
  int GetVisibleCount() const;
  bool IsColumnVisible(int column) const;
  // The column's place in the display order, -1 when there is no such column.
  int GetDisplayPosition(int column) const;
  // Puts the columns in this order, visible ones first and hidden ones from the end backwards.
  void SetColumnOrder(const std::vector<int>& order);
  // The display order, by column.
  std::vector<int> ColumnOrder() const;
  void SetSortArrow(int column, bool descending);
  int SortedColumn() const { return m_sortColumn; }

  // Live resizing (the desktop's "show window contents while dragging"); else a divider line is
  // drawn and the width is applied on release.
  void SetLiveResize(bool live) { m_liveResize = live; }
  int ResizingColumn() const { return m_resizeColumn; }
  // The column a press at this point would resize, -1 when it is no divider.
  int ResizeTargetAt(const QPoint& point) const;

 signals:
  // A double click on the divider of a hidden column whose resize target has a width.
  void dividerDoubleClicked(int column);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  struct ColumnRecord {
    int restoreWidth = 100;
    int visible = 1;
  };
  ColumnRecord& Record(int column);
  const ColumnRecord* FindRecord(int column) const;
  // The column whose divider is under x (viewport coordinates), -1 for none.
  int DividerAt(int x) const;
  void EndResize(bool keepWidth);
  // The width of the column being resized with the mouse at x.
  int WidthAt(int x) const;
  void MoveLine(int x);

  std::vector<ColumnRecord> m_records;
  int m_resizeColumn = -1;
  int m_startX = 0;
  int m_startWidth = 0;
  int m_lastX = 0;
  bool m_liveResize = true;
  int m_sortColumn = -1;
  QPointer<QRubberBand> m_line;
  bool m_applyingOrder = false;
};

}  // namespace ui
