// The shell's shared numbers: pages of the main window, codes of its sub-windows and of a save.
#pragma once

#include <cstdint>

// The page on top of the main window's content area.
enum class APPage : int64_t {
    Wizard = 0,          // start panel
    MediaSelection = 1,  // photo selection
    Editing = 2,         // stitched result
    ManualFineTune = 3,  // manual fine-tune
    FineTunePoint = 4,   // fine-tune points of one photo pair
    Enhancement = 5,     // colour adjustment
};
inline constexpr int kAPPageCount = 6;

// Codes a sub-window or page sends the main window controller when it is done.
enum APFinishCode : int64_t {
    APFinishSave = 0,
    APFinishEdit = 1,  // stitching succeeded
    APFinishFullScreen = 2,
    APFinishStitchFailed = 3,     // the sender has shown the failure already
    APFinishStitchCancelled = 4,  // the stitch was cancelled: nothing to show
};

// Outcomes of the save question and of a save asked to close afterwards.
enum APSaveResult : int64_t {
    APSaveNotSaved = 1,   // No
    APSaveCancelled = 2,  // Cancel
    APSaveWritten = 3,
    APSaveFailed = 4,  // the save panel was cancelled or writing failed
};

// The user's stitch style.
enum APStitchStyleType : int32_t {
    APStitchHorizontal = 0,
    APStitch360 = 1,
    APStitchTile = 2,
    APStitchVertical = 3,
};
