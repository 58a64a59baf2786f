// One QApplication for the whole suite: the window tests need it, the logic tests do not mind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    // Listing the tests (CTest's discovery at build time) needs no display.
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing |= std::strcmp(argv[i], "--gtest_list_tests") == 0;
    // Settings and data go to throw-away test folders, never to the user's own.
    QStandardPaths::setTestModeEnabled(true);
    std::unique_ptr<QApplication> app;
    if (!listing) app = std::make_unique<QApplication>(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
