/*
 * Maps the view settings to and from a fixed run of bytes in the options record. Each place is
 * worked out from the one before it and from the enum counts, so a switch or tool bar added or
 * moved in an enum shifts what was stored earlier. Writing sets a marker byte, and reading uses
 * the block only when it finds that marker; without it the defaults come back whole.
 */
#include "editors/RtfEditorSettings.h"

#include "formats/OptionsRecord.h"

#include <QLocale>

#include <algorithm>
#include <iterator>

namespace {
// Byte layout inside the block: a marker, the switches, the tool bars, then the rest.
constexpr int kMarker = 0, kSwitches = 1, kToolBars = kSwitches + RtfEditorSettings::SwitchCount,
              kLayout = kToolBars + RtfEditorSettings::ToolBarCount, kZoom = kLayout + 1, kUnits = kZoom + 2,
              kAutoSave = kUnits + 1, kDocks = kAutoSave + 1;
constexpr int kStored = 0xA5;
const int kAutoSaveChoices[] = {0, 2, 5, 10, 15, 20, 25, 30};
} // namespace

RtfEditorSettings RtfEditorSettings::defaults()
{
    RtfEditorSettings s;
    s.switches[ShowGridlines] = true;
    s.switches[ShowRulers] = true;
    s.toolBars.fill(true);
    s.toolBarDocks.fill(Top);
    s.toolBarDocks[StyleBar] = Top | NewRow;
    s.inches = QLocale::system().measurementSystem() != QLocale::MetricSystem;
    return s;
}

RtfEditorSettings RtfEditorSettings::read(const OptionsRecord &options)
{
    // The defaults serve twice: for a block with no marker, and for each dock byte rejected below.
    RtfEditorSettings s = defaults();
    if (options.byte(Offset + kMarker) != kStored)
        return s;
    for (int i = 0; i < SwitchCount; ++i)
        s.switches[i] = options.flag(Offset + kSwitches + i);
    for (int i = 0; i < ToolBarCount; ++i)
        s.toolBars[i] = options.flag(Offset + kToolBars + i);
    s.pageLayout = options.flag(Offset + kLayout);
    // A damaged or foreign value falls back to what a new editor shows.
    const int zoom = options.int16(Offset + kZoom);
    // Stored in two bytes, since 500 does not fit in one.
    s.zoom = zoom >= 10 && zoom <= 500 ? zoom : 100;
    s.inches = options.flag(Offset + kUnits);
    const int minutes = options.byte(Offset + kAutoSave);
    s.autoSaveMinutes = std::find(std::begin(kAutoSaveChoices), std::end(kAutoSaveChoices), minutes) != std::end(kAutoSaveChoices) ? minutes : 5;
    for (int i = 0; i < ToolBarCount; ++i) {
        const int dock = options.byte(Offset + kDocks + i);
        // Only the side (0 to 3) and the new-row bit may be set: 0x12 is accepted as left on a row
        // of its own, while 0x04 leaves the bar's default.
        if ((dock & ~(NewRow | 3)) == 0)
            s.toolBarDocks[i] = dock;
    }
    return s;
}

void RtfEditorSettings::write(OptionsRecord &options) const
{
    options.setByte(Offset + kMarker, kStored);
    for (int i = 0; i < SwitchCount; ++i)
        options.setFlag(Offset + kSwitches + i, switches[i]);
    for (int i = 0; i < ToolBarCount; ++i)
        options.setFlag(Offset + kToolBars + i, toolBars[i]);
    options.setFlag(Offset + kLayout, pageLayout);
    options.setInt16(Offset + kZoom, qint16(zoom));
    options.setFlag(Offset + kUnits, inches);
    options.setByte(Offset + kAutoSave, autoSaveMinutes);
    for (int i = 0; i < ToolBarCount; ++i)
        options.setByte(Offset + kDocks + i, toolBarDocks[i]);
}
