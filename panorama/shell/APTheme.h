// Tarvisso's look: Qt's Fusion style with a dark palette, as photo programs on Linux use.
#pragma once

class QApplication;

void APApplyTheme(QApplication& app);
