#pragma once
// Qt Test classes linked into one executable: each test file adds its class
// with add_qt_test at static initialisation; qt_test_main.cpp runs one class
// named on the command line, or every class in turn.
#include <QObject>
#include <memory>
#include <string>
#include <vector>

namespace plotwell::testing {

using QtTestMaker = std::unique_ptr<QObject> (*)();

struct QtTestClass {
    std::string name;
    QtTestMaker make;
};

// Returns the number of classes added so far; the value only serves to run
// the call at static initialisation.
int add_qt_test(std::string name, QtTestMaker make);
const std::vector<QtTestClass>& qt_tests();

template <class Test> std::unique_ptr<QObject> make_qt_test() {
    return std::make_unique<Test>();
}

} // namespace plotwell::testing
