// The Linux test programs' main for the suites that make the program's windows: Qt's offscreen
// platform (an application, no screen), the program's start-up note, then every test.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "lumora/app/qt/runtime_dir_note.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  lumora::dropRuntimeDirNote();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
