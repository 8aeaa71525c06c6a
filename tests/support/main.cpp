// Test programs run with a real QApplication on the offscreen platform.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "platform/style.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Each test program gets a private runtime folder of its own, so that the main window's
    // single-instance lock of one test never meets another test's or a running program's. The
    // copies of the program that a test starts inherit it (DRUVEL_TEST_RUNTIME_DIR).
    std::string runtime;
    if (const char* inherited = std::getenv("DRUVEL_TEST_RUNTIME_DIR")) {
        setenv("XDG_RUNTIME_DIR", inherited, 1);
    } else {
        char pattern[] = "/tmp/druvel-test-runtime-XXXXXX";
        if (::mkdtemp(pattern)) {
            runtime = pattern;
            setenv("XDG_RUNTIME_DIR", pattern, 1);
            setenv("DRUVEL_TEST_RUNTIME_DIR", pattern, 1);
        }
    }
    // Qt's own dialogs keep settings (a file dialog's history and column widths): in that folder
    // too, never in the user's own.
    if (const char* dir = std::getenv("DRUVEL_TEST_RUNTIME_DIR"))
        setenv("XDG_CONFIG_HOME", (std::string(dir) + "/config").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    int result;
    {
        QApplication app(argc, argv);
        plat::UseApplicationStyle();  // as the program does
        result = RUN_ALL_TESTS();
    }
    if (!runtime.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(runtime, ec);
    }
    return result;
}
