#include "run/run_report.h"

#include <unistd.h>

#include <QByteArray>
#include <cmath>
#include <span>

#include "run/interval_recorder.h"
#include "seams/clock.h"
#include "storage/atomic_file.h"
#include "usb/version.h"

namespace zerin {

namespace {

ReportPlotter& plotterSlot() {
  static ReportPlotter plotter;
  return plotter;
}

std::string escaped(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string cell(const std::string& text, const char* cls = nullptr) {
  return std::string("<td") + (cls ? std::string(" class=\"") + cls + "\"" : "") + ">" +
         escaped(text) + "</td>";
}

std::string number(double v, int decimals) {
  const std::string t = FixedText(v, decimals);
  return t.empty() ? "-" : t;
}

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:24px;color:#222}"
    "h1{font-size:22px}h2{font-size:17px;margin-top:28px;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;font-size:13px}"
    "td,th{border:1px solid #ccc;padding:2px 8px;text-align:right}"
    "th{background:#eee}td.l,th.l{text-align:left}"
    "td.pass{background:#d8f0d8}td.fail{background:#f6c8c8;font-weight:bold}"
    "img{display:block;margin:8px 0;max-width:100%}.note{color:#666}";

void section(std::string& h, const std::string& title) { h += "<h2>" + escaped(title) + "</h2>\n"; }

void station(std::string& h, const RunReport& r) {
  section(h, "Station");
  h += "<table>";
  const std::pair<const char*, std::string> rows[] = {{"Station", r.station},
                                                      {"Program", r.program},
                                                      {"Run started", r.started},
                                                      {"Report written", r.written}};
  for (const auto& [name, value] : rows) h += "<tr>" + cell(name, "l") + cell(value, "l") + "</tr>";
  h += "</table>\n";
}

void meters(std::string& h, const RunReport& r) {
  section(h, "Meters");
  h += "<table><tr><th>Meter</th><th class=\"l\">Description</th><th class=\"l\">Serial</th>"
       "<th>Product</th><th>Firmware</th><th>Wavelength nm</th><th>Gain</th></tr>";
  for (const JournalMeter& m : r.meters)
    h += "<tr>" + cell(std::to_string(m.slot + 1)) + cell(m.description, "l") +
         cell(m.serial, "l") + cell(std::to_string(m.product)) + cell(m.firmware) +
         cell(std::to_string(m.waveLengthNm)) +
         cell(m.autorange ? "auto" : std::to_string(m.gain)) + "</tr>";
  h += "</table>\n";
}

void references(std::string& h, const RunReport& r) {
  section(h, "References");
  if (r.references.empty()) {
    h += "<p class=\"note\">No references in use (absolute power).</p>\n";
    return;
  }
  h += "<table><tr><th>Channel</th><th>Reference dBm</th><th>Wavelength nm</th>"
       "<th class=\"l\">Taken</th></tr>";
  for (const JournalReference& ref : r.references)
    h += "<tr>" + cell("CH" + std::to_string(ref.slot + 1)) + cell(number(ref.dbm, 3)) +
         cell(std::to_string(ref.waveLengthNm)) +
         cell(ref.capturedAt.empty() ? "unknown" : ref.capturedAt, "l") + "</tr>";
  h += "</table>\n";
}

void settings(std::string& h, const RunReport& r) {
  section(h, "Settings");
  h += "<table>";
  for (const auto& [name, value] : r.settings)
    h += "<tr>" + cell(name, "l") + cell(value, "l") + "</tr>";
  h += "</table>\n";
}

void channels(std::string& h, const RunReport& r) {
  section(h, "Channels");
  const char* unit = r.relative ? "dB" : "dBm";
  h += std::string("<table><tr><th>Channel</th><th>Min ") + unit + "</th><th>Avg " + unit +
       "</th><th>Max " + unit +
       "</th><th>Std dev dB</th><th>Largest change dB</th>"
       "<th>Events</th><th>Verdict</th><th class=\"l\">First failure</th></tr>";
  for (const ReportChannel& c : r.channels) {
    const char* verdict = !c.judged ? "-" : c.failed ? "FAIL" : "pass";
    h += "<tr>" + cell("CH" + std::to_string(c.slot + 1)) + cell(number(c.min, 3)) +
         cell(number(c.avg, 3)) + cell(number(c.max, 3)) + cell(number(c.stdDev, 4)) +
         cell(number(c.largestChange, 3)) + cell(std::to_string(c.events)) +
         cell(verdict, !c.judged  ? nullptr
                       : c.failed ? "fail"
                                  : "pass") +
         cell(c.why, "l") + "</tr>";
  }
  h += "</table>\n";
}

void plots(std::string& h, const RunReport& r) {
  section(h, "Change over the run");
  if (!r.plotter) {
    h += "<p class=\"note\">No plots: this program run had no chart renderer.</p>\n";
    return;
  }
  for (const auto& [title, png] : r.plots) {
    h += "<h3>" + escaped(title) + "</h3>\n";
    if (png.empty()) {
      h += "<p class=\"note\">No change to draw.</p>\n";
      continue;
    }
    const QByteArray data = QByteArray(png.data(), static_cast<qsizetype>(png.size())).toBase64();
    h += "<img alt=\"" + escaped(title) + "\" src=\"data:image/png;base64," + data.toStdString() +
         "\">\n";
  }
}

void events(std::string& h, const RunReport& r) {
  section(h, "Events");
  if (r.eventCount == 0) {
    h += "<p class=\"note\">No transient events.</p>\n";
    return;
  }
  if (r.eventCount > static_cast<long long>(r.events.size()))
    h += "<p class=\"note\">The first " + std::to_string(r.events.size()) + " of " +
         std::to_string(r.eventCount) + " events; the events file holds them all.</p>\n";
  h += "<table><tr><th>Channel</th><th class=\"l\">Serial</th><th class=\"l\">Start</th>"
       "<th class=\"l\">End</th><th>Duration ms</th><th>Deepest dB</th><th>Before dB</th>"
       "<th>After dB</th></tr>";
  for (const MonitorEvent& e : r.events)
    h += "<tr>" + cell("CH" + std::to_string(e.slot + 1)) + cell(e.serial, "l") +
         cell(e.start, "l") + cell(e.end, "l") + cell(number(e.durationMs, 1)) +
         cell(number(e.deepestDb, 3)) + cell(number(e.beforeDb, 3)) + cell(number(e.afterDb, 3)) +
         "</tr>";
  h += "</table>\n";
}

}  // namespace

void SetReportPlotter(ReportPlotter plotter) { plotterSlot() = std::move(plotter); }
const ReportPlotter& reportPlotter() { return plotterSlot(); }

std::string StationName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

RunReport GatherReport(const RunMonitor& monitor, const Acquisition& acq, const DeviceRack& rack,
                       const ChannelMap& map, const RunJournalFeed& feed,
                       std::vector<std::pair<std::string, std::string>> run) {
  RunReport r;
  r.station = StationName();
  r.program = "zerin " + GetAppVersion();
  r.started = monitor.startedAt();
  r.written = IsoTimeText(clock().localNow(), LocalZoneOffset());
  r.relative = acq.options.relative;
  r.meters = feed.Meters();
  if (r.relative) r.references = feed.References();
  const MonitorSettings& m = monitor.settings();
  r.settings = std::move(run);
  const auto add = [&r](const std::string& name, const std::string& value) {
    r.settings.emplace_back(name, value.empty() ? "none" : value);
  };
  add("Change from", m.fromReference ? "reference" : "start of the run");
  add("Monitor channels", MonitorListText(m));
  add("Limit on the change (+-dB)", m.limitDb > 0 ? LevelText(m.limitDb) : "");
  add("Channel limits (channel=dB)", ChannelLimitsText(m));
  add("Floor dBm", LevelText(m.floorDbm));
  add("Ceiling dBm", LevelText(m.ceilingDbm));
  add("Event threshold dB", m.eventDb > 0 ? LevelText(m.eventDb) : "");
  add("Shortest event ms", m.eventDb > 0 ? std::to_string(m.eventMinMs) : "");
  add("Record interval ms", m.recordIntervalMs > 0 ? std::to_string(m.recordIntervalMs) : "");

  std::vector<std::vector<int>> slotsOfMeter(static_cast<size_t>(kRackSlots));
  for (int g = 0; g < map.totalChannels(); ++g) {
    if (!map.measured(g)) continue;
    const TStatRecord& s = acq.stats[static_cast<size_t>(g)];
    const ChannelChange& c = monitor.change(g);
    const ChannelVerdict& v = monitor.verdict(g);
    ReportChannel ch;
    ch.slot = g;
    const bool any = c.count > 0;
    ch.min = any ? s.min : NAN;
    ch.avg = any ? s.ave : NAN;
    ch.max = any ? s.max : NAN;
    ch.stdDev = c.stdDev();
    ch.largestChange = c.largest();
    ch.events = monitor.eventsOf(g);
    ch.judged = monitor.judging();
    ch.failed = v.failed;
    ch.why = v.why;
    r.channels.push_back(ch);
    slotsOfMeter[static_cast<size_t>(ChannelMap::meterOf(g))].push_back(g);
  }
  r.plotter = static_cast<bool>(reportPlotter());
  for (int d = 0; d < kRackSlots; ++d) {
    const auto& slotList = slotsOfMeter[static_cast<size_t>(d)];
    if (slotList.empty()) continue;
    const TUSBOPM* meter = rack.meter(d);
    ReportPlot plot;
    plot.title = "Meter " + std::to_string(d + 1) +
                 (meter ? " (" + meter->deviceDesc + ", " + meter->serialNumberUSB + ")" : "");
    plot.slotList = slotList;
    plot.history = &monitor.history();
    r.plots.emplace_back(plot.title, r.plotter ? reportPlotter()(plot) : std::string());
  }
  r.events = monitor.events();
  r.eventCount = monitor.eventCount();
  return r;
}

std::string ReportHtml(const RunReport& r) {
  std::string h;
  h.reserve(1 << 16);
  h += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
       escaped(r.title) + "</title><style>" + kStyle + "</style></head><body>\n";
  h += "<h1>" + escaped(r.title) + "</h1>\n";
  station(h, r);
  meters(h, r);
  references(h, r);
  settings(h, r);
  channels(h, r);
  plots(h, r);
  events(h, r);
  h += "</body></html>\n";
  return h;
}

bool WriteReport(const std::string& path, const RunReport& report, std::string& error) {
  return ReplaceTextFile(path, ReportHtml(report), "the run report", error);
}

}  // namespace zerin
