/*
 * Checks that ui::Application refuses to exist without a QApplication, first with no Qt
 * application object at all and then with a bare QCoreApplication.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <stdexcept>

#include "ui/application.h"
#include "ui/guard.h"

TEST(ApplicationWithoutHost, RefusesWithoutQApplication) {
    // No earlier test in this process may have left an application object alive.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_THROW(ui::Application::instance(), std::runtime_error);
    EXPECT_FALSE(ui::Application::exists());
    // The guard still keeps the exception to itself.
    EXPECT_FALSE(ui::guard(nullptr, [] { throw std::runtime_error("sem aplicação"); }));
}

TEST(ApplicationWithoutHost, RefusesACoreApplication) {
    // Qt keeps references to argc and argv, so both must outlive core.
    int argc = 1;
    char name[] = "core";
    char* argv[] = {name, nullptr};
    QCoreApplication core(argc, argv);
    try {
        ui::Application::instance();
        FAIL() << "a QCoreApplication is not enough";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("QApplication"), std::string::npos) << e.what();
    }
}
