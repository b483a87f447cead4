#pragma once

#include <array>

class OptionsRecord;

// The word processor's view settings as the options record keeps them: the view switches,
// the layout, the zoom, the units, the auto-save interval and the tool bars, shown or not and docked where.
struct RtfEditorSettings
{
    static constexpr int Offset = 5725;     // 1378 bytes of the options record
    enum Switch {
        ShowBookmarks, ShowGridlines, ShowSpecialCharacters, ShowAnchors, WordWrap, ShowWatermark, ShowBackground,
        ShowRulers, ShowPages, ShowGutter, ShowEditionArea, ShowHiddenText, EmbeddedGraphics, Wysiwyg, SwitchCount
    };
    enum ToolBar { FileBar, EditBar, ViewBar, LinksBar, TableBar, StyleBar, FontBar, FontStyleBar, ParagraphBar, BookmarkBar,
                   ToolBarCount };
    // Where a tool bar is docked: the side of the window and whether it opens a row of its own.
    enum Dock { Top = 0, Bottom = 1, Left = 2, Right = 3, NewRow = 0x10 };

    std::array<bool, SwitchCount> switches{};
    std::array<bool, ToolBarCount> toolBars{};
    std::array<int, ToolBarCount> toolBarDocks{};     // Dock values, in the order the bars stand
    bool pageLayout = true;         // full page layout: lines as wide as the page's text
    int zoom = 100;                 // percent
    bool inches = false;
    int autoSaveMinutes = 5;

    // Switches on: gridlines and rulers; all tool bars shown at the top in two rows; units by the system's measurement.
    static RtfEditorSettings defaults();
    // The stored settings, or the defaults when none were stored yet.
    static RtfEditorSettings read(const OptionsRecord &options);
    void write(OptionsRecord &options) const;
    bool operator==(const RtfEditorSettings &) const = default;
};
