/*
 * Gives the photo browser's settings their keys and defaults; after a key is renamed, a value
 * stored under the old one is no longer found.
 */
#include "APSettings.h"

#include "UserDefaults.h"

namespace {

constexpr const char* kZoomKey = "PhotoBrowserViewZoomValue";
constexpr const char* kGroupKey = "AutoSelectByGroup";
constexpr const char* kGroupMinutesKey = "GroupMinutes";

platform::UserDefaults& defaults() {
    return platform::UserDefaults::standard();
}

constexpr auto kWrite = platform::UserDefaults::IfMissing::Write;

}  // namespace

APSettings& APSettings::sharedAPSettings() {
    static APSettings settings;
    return settings;
}

float APSettings::getPhotoBrowserViewZoomValue() {
    return static_cast<float>(defaults().doubleValue(kZoomKey, 0.5, kWrite));
}

void APSettings::setPhotoBrowserViewZoomValue(float value) {
    defaults().setDouble(kZoomKey, value);
}

int APSettings::getAutoSelectByGroup() {
    // Stored numbers other than 0 read as 1, so a value of 5 written elsewhere still gives a
    // checked box.
    return defaults().intValue(kGroupKey, 0, kWrite) != 0 ? 1 : 0;
}

void APSettings::setAutoSelectByGroup(int value) {
    // Reduced to 0 or 1 here too, so both directions agree.
    defaults().setInt(kGroupKey, value != 0 ? 1 : 0);
}

int APSettings::getGroupMinutes() {
    return defaults().intValue(kGroupMinutesKey, 10, kWrite);
}

void APSettings::setGroupMinutes(int minutes) {
    defaults().setInt(kGroupMinutesKey, minutes);
}
