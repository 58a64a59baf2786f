// A fixture with a shown top-level window that sheets and panels open on.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <memory>

#include "WaitFor.h"

struct WindowTest : ::testing::Test {
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        uitest::drainEvents();
    }
    std::unique_ptr<QWidget> window;
};
