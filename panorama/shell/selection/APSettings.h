// The photo browser's settings in the user defaults. Holds nothing itself: every read and write
// goes to the program's standard defaults, and a missing value is stored with its default when
// first read.
#pragma once

class APSettings {
  public:
    static APSettings& sharedAPSettings();

    // Zoom of the photo grid and its slider, 0..1 (default 0.5).
    float getPhotoBrowserViewZoomValue();
    void setPhotoBrowserViewZoomValue(float value);

    // State of the selection page's group check box, 0 or 1 (default 0).
    int getAutoSelectByGroup();
    void setAutoSelectByGroup(int value);

    // Largest gap in minutes between the capture times of consecutive photos of one group
    // (default 10).
    int getGroupMinutes();
    void setGroupMinutes(int minutes);

    APSettings(const APSettings&) = delete;
    APSettings& operator=(const APSettings&) = delete;

  private:
    APSettings() = default;
};
