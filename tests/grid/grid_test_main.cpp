// Widget tests run on the offscreen platform with the pack initialised as a library would.

#include <QApplication>
#include <gtest/gtest.h>

#include "grid/grid_library.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    grid::libraryInitialize();
    int rc = RUN_ALL_TESTS();
    grid::libraryFinalize();
    return rc;
}
