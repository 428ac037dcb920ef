#pragma once
#include "support/Platform.h"

// One QApplication for the whole gui_tests program. Every window test calls kvtt::test::qtApp()
// first (or uses QtTest, a fixture that does); the application is created on first use with the
// offscreen platform unless QT_QPA_PLATFORM says otherwise, and lives until the program ends.
// Like the program, it installs the window's accessibility rules at once.
#include "widgets/AccessibleWidgets.h"

#include <QApplication>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

// Failing comparisons of texts print the text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kvtt::test {

inline QApplication& qtApp()
{
    static QApplication* app = [] {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setEnvironment("QT_QPA_PLATFORM", "offscreen");
        // Off screen on Windows, Qt reads its fonts from one folder (QT_QPA_FONTDIR, which Wine
        // keeps from its programs: KVTT_TEST_FONT_DIR names it there), or it has none at all and
        // every text is measured as nothing.
        if (const char* fonts = std::getenv("KVTT_TEST_FONT_DIR"); fonts && !std::getenv("QT_QPA_FONTDIR"))
            setEnvironment("QT_QPA_FONTDIR", fonts);
        static int argc = 1;
        static char name[] = "gui_tests";
        static char* argv[] = {name, nullptr};
        auto* application = new QApplication(argc, argv);
        kvtt::installAccessibleWidgets(); // as the program does at start
        return application;
    }();
    return *app;
}

// Fixture base for window tests.
class QtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qtApp(); }
    void SetUp() override { qtApp(); }
};

} // namespace kvtt::test
