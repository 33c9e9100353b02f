// The chart's series, one per channel slot: building them with the "Line Graph" list, the
// legend of the slots in use, the series colours and "Change Color".
#include <qcustomplot.h>

#include <QListWidget>
#include <QPainter>
#include <algorithm>

#include "gui/views/graph_legend.h"
#include "gui/views/graph_sink.h"
#include "gui/views/graph_view.h"
#include "gui/views/series_graph.h"
#include "gui/views/series_palette.h"
#include "rack/channel_map.h"
#include "seams/prompts.h"

namespace zerin {

namespace {

constexpr int kPenWidth = 2;
constexpr int kTextIndent = 2;
constexpr int kSwatchMargin = 2;
}  // namespace

QRect GraphView::lineGraphSwatch(const QRect& row) {
  const int side = std::max(1, row.height() - 2 * kSwatchMargin);
  return {row.left() + kSwatchMargin, row.top() + (row.height() - side) / 2, side, side};
}

void GraphView::buildSeries(const std::vector<SeriesColor>& colours) {
  Chart1->clearGraphs();
  lbCfgGraph->clear();
  for (int g = 0; g < channels_.totalChannels(); ++g) {
    // A colour saved in the settings wins; other series take the palette's.
    QColor colour = seriesPaletteColour(g);
    if (g < static_cast<int>(colours.size()) && colours[static_cast<size_t>(g)].saved) {
      const SeriesColor& c = colours[static_cast<size_t>(g)];
      colour = QColor(c.red, c.green, c.blue);
    }
    auto* graph = new SeriesGraph(Chart1->xAxis, Chart1->yAxis, liveSink_->picture());
    graph->setName(QString::fromStdString(ChannelMap::seriesTitle(g)));
    graph->setPen(QPen(colour, kPenWidth));
    auto* item = new QListWidgetItem(QString::fromStdString(channels_.graphListLabel(g)));
    item->setForeground(colour);
    lbCfgGraph->addItem(item);
  }
  fillPickMeters();
  applyPick();
}

void GraphView::syncLegend() {
  std::vector<QCPAbstractPlottable*> inUse;
  const int n = std::min(Chart1->graphCount(), channels_.totalChannels());
  for (int g = 0; g < n; ++g)
    if (drawn(g)) inUse.push_back(Chart1->graph(g));
  legend_->list(inUse);
  liveSink_->redrawSoon();
}

void GraphView::showSeriesInUse() {
  clearSeries();
  setBottomTitleSamples();
  hideTrigger();
  resetTimeOrigin();
  liveSink_->setFollow(WindowGraphSink::Follow::Run);
  for (int g = 0; g < channels_.totalChannels() && g < Chart1->graphCount(); ++g) {
    QCPGraph* graph = Chart1->graph(g);
    const bool used = drawn(g);
    graph->setVisible(used);
    if (!used) graph->removeFromLegend();
  }
}

void GraphView::clearSeries() { liveSink_->clearSeries(); }

std::vector<SeriesColor> GraphView::seriesColours() const {
  std::vector<SeriesColor> colours;
  for (int i = 0; i < Chart1->graphCount(); ++i) {
    const QColor c = Chart1->graph(i)->pen().color();
    colours.push_back({c.red(), c.green(), c.blue(), true});
  }
  return colours;
}

// ---- the "Line Graph" list ----

void GraphView::lbCfgGraphDrawItem(QPainter* painter, const QRect& rect, int index,
                                   bool selected) const {
  const QPalette& palette = lbCfgGraph->palette();
  painter->fillRect(rect, selected ? palette.highlight() : palette.base());
  QColor colour = palette.text().color();
  if (index >= 0 && index < Chart1->graphCount()) colour = Chart1->graph(index)->pen().color();
  painter->save();
  const QRect swatch = lineGraphSwatch(rect);
  painter->fillRect(swatch, colour);
  painter->setPen(colour);
  painter->setFont(lbCfgGraph->font());
  const QListWidgetItem* item = lbCfgGraph->item(index);
  painter->drawText(rect.adjusted(swatch.right() + 1 + kTextIndent - rect.left(), 0, 0, 0),
                    Qt::AlignLeft | Qt::AlignTop, item ? item->text() : QString());
  painter->restore();
}

void GraphView::btnChangeColorClick() {
  const int index = lbCfgGraph->currentRow();
  if (index < 0 || index >= Chart1->graphCount() || !lbCfgGraph->item(index)->isSelected()) return;
  QCPGraph* graph = Chart1->graph(index);
  uint32_t rgb = graph->pen().color().rgb() & 0xFFFFFFu;
  if (!prompts().chooseColor(rgb)) return;  // cancelled: the preset stays
  const QColor colour = QColor::fromRgb(rgb);
  graph->setPen(QPen(colour, kPenWidth));
  lbCfgGraph->item(index)->setForeground(colour);
  if (QCPAbstractLegendItem* entry = Chart1->legend->itemWithPlottable(graph))
    entry->setTextColor(colour);
  lbCfgGraph->viewport()->update();
  liveSink_->redrawSoon();
}

}  // namespace zerin
