// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/BigReadout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vrx {

namespace {

// The unit a readout's lit annunciators spell ("µ" and "W" give "µW").
std::string unitText(const DisplayModel& model, const std::array<UnitCodes, 12>& table, DisplayUnit unit) {
    if (unit >= table.size()) return {};
    std::string out;
    for (std::uint16_t code : {table[unit].first, table[unit].second}) {
        const auto id = DisplayModel::annunciatorLabel(code);
        if (id && model.label(*id).visible) out += std::string(model.label(*id).caption);
    }
    return out;
}

}  // namespace

BigReadoutContent bigReadoutContent(const DisplayModel& model, bool reconnecting, std::vector<std::string> alarms) {
    BigReadoutContent c;
    c.fwdText = model.text(fwdDisplay).text;
    c.rflText = model.text(rflDisplay).text;
    c.fwdUnit = unitText(model, fwdUnitTable, model.fwdUnitShown);
    c.rflUnit = unitText(model, rflUnitTable, model.rflUnitShown);
    for (LabelId id : {indPeak, indTrue, indAvg, indPower})
        if (model.label(id).visible) c.modes += (c.modes.empty() ? "" : " ") + std::string(model.label(id).caption);
    if (model.label(segNoVRX).visible) c.states.push_back("NO VRX");
    if (model.label(segNoSensor).visible) c.states.push_back("NO SENSOR");
    if (model.label(segOverRange).visible) c.states.push_back("OVERRANGE");
    if (reconnecting) c.states.push_back("RECONNECTING");
    c.alarms = std::move(alarms);
    return c;
}

BigReadoutLayout bigReadoutLayout(int width, int height, const ReadoutMetrics& m, int stateLines, int alarmLines,
                                  bool readouts) {
    BigReadoutLayout l;
    width = std::max(width, 16);
    height = std::max(height, 16);
    l.margin = std::max(2, std::min(width, height) / 50);
    const double inner = height - 2.0 * l.margin;
    const double across = width - 2.0 * l.margin;
    l.alarmLines = std::clamp(alarmLines, 0, maxAlarmLines);
    // Shares of the height: what the parts present do not take goes to the readouts.
    const double modes = 0.05;
    const double state = stateLines > 0 ? (readouts ? 0.10 : 0.45) : 0.0;
    const double alarms = l.alarmLines > 0 ? std::min(0.20, 0.065 * l.alarmLines) : 0.0;
    const double rest = 1.0 - modes - state - alarms;
    // The forward readout's line takes 70 % of the rest, at least what gives digits of a
    // third of the height; the reflected one the remainder.
    const double fwdShare = readouts ? std::max(rest * 0.7, (1.0 / 3.0) * m.line / m.digit * height / inner) : 0.0;
    const double rflShare = readouts ? std::max(0.0, rest - fwdShare) : 0.0;
    auto row = [&](double share, double advance) {
        BigReadoutRow r;
        const double byHeight = inner * share / m.line;
        const double byWidth = advance > 0 ? across / advance : byHeight;
        r.font = std::max(6, static_cast<int>(std::min(byHeight, byWidth)));
        r.height = static_cast<int>(std::ceil(r.font * m.line));
        return r;
    };
    l.modes = row(modes, 0);
    l.fwd = readouts ? row(fwdShare, m.fwdAdvance) : BigReadoutRow{};
    l.rfl = readouts ? row(rflShare, m.rflAdvance) : BigReadoutRow{};
    l.state = stateLines > 0 ? row(state, 0) : BigReadoutRow{};
    l.alarm = l.alarmLines > 0 ? row(alarms / l.alarmLines, 0) : BigReadoutRow{};
    l.unitFont = std::max(6, static_cast<int>(l.fwd.font * unitScale));
    // Rounding up the rows' heights can pass the window's by a pixel or two: the reflected
    // row gives them back.
    const int used =
        2 * l.margin + l.modes.height + l.fwd.height + l.rfl.height + l.state.height + l.alarm.height * l.alarmLines;
    if (used > height) {
        l.rfl.height = std::max(0, l.rfl.height - (used - height));
        l.rfl.font = std::min(l.rfl.font, static_cast<int>(l.rfl.height / m.line));
    }
    return l;
}

}  // namespace vrx
