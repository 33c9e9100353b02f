// The chart's legend: one entry per listed series with a check box that hides and shows the
// series, its line, and its title in the series colour. A rack of sixteen meters lists up to 384
// series, more than the chart's height holds: the legend then shows the page of entries that
// fits, with a line "first-last of n" under it; the mouse wheel over the legend scrolls through
// the entries and a click on that line shows the next page.
//
// Which series are listed stays the business of the channel list (list(), addToLegend and
// removeFromLegend); before every redraw the entries added the plain way become check-box
// entries.
#pragma once

#include <QObject>
#include <QPoint>
#include <vector>

class QCustomPlot;
class QCPLayoutGrid;
class QCPTextElement;
class QCPAbstractPlottable;

namespace zerin {

class TGraphLegend : public QObject {
  Q_OBJECT

 public:
  // Places the legend of `chart` into `column` (row 0), the page line under it, and empty space
  // below both.
  TGraphLegend(QCustomPlot* chart, QCPLayoutGrid* column);

  // Lists `series`, in this order, as check-box entries (and nothing else).
  void list(const std::vector<QCPAbstractPlottable*>& series);

  // The listed series, in legend order, and which of them the page shows.
  std::vector<QCPAbstractPlottable*> listed() const;
  int first() const { return first_; }
  int pageSize() const { return pageSize_; }
  QString pageText() const;
  // The point at the middle of the check box of `series` (null when it is not on the page).
  QPoint checkBoxCentre(const QCPAbstractPlottable* series) const;

  // Hides or shows the series whose entry is at `pos`; a click on the page line shows the next
  // page. True when the click hit either.
  bool click(const QPoint& pos);
  // Moves the page by `entries` (negative: towards the first entry).
  void scroll(int entries);

 private:
  void prepare();
  QCustomPlot* chart_;
  QCPTextElement* pager_;
  int first_ = 0;
  int pageSize_ = 0;
};

}  // namespace zerin
