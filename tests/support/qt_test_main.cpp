// The main of a Qt Test executable holding several test classes:
//   TESTS                    every class in turn
//   TESTS CLASS [QTEST ...]  that class alone, with Qt Test's own arguments
//   TESTS --list             the class names, one a line
#include <QApplication>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <vector>

#include "barcodes/reader_pool.h"
#include "support/qt_test_registry.h"

namespace plotwell::testing {

namespace {
std::vector<QtTestClass>& registry() {
    static std::vector<QtTestClass> classes;
    return classes;
}
} // namespace

int add_qt_test(std::string name, QtTestMaker make) {
    registry().push_back({std::move(name), make});
    return static_cast<int>(registry().size());
}

const std::vector<QtTestClass>& qt_tests() {
    return registry();
}

} // namespace plotwell::testing

int main(int argc, char** argv) {
    using plotwell::testing::qt_tests;
    // The photo readers' launcher is forked while this process has one
    // thread, as the programs do.
    plotwell::start_reader_launcher();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);

    if (argc > 1 && std::strcmp(argv[1], "--list") == 0) {
        for (const auto& test : qt_tests())
            std::printf("%s\n", test.name.c_str());
        return 0;
    }
    if (argc > 1 && argv[1][0] != '-') {
        for (const auto& test : qt_tests()) {
            if (test.name != argv[1])
                continue;
            // Qt Test sees the program's name and the arguments after the class.
            std::vector<char*> rest{argv[0]};
            rest.insert(rest.end(), argv + 2, argv + argc);
            auto object = test.make();
            return QTest::qExec(object.get(), static_cast<int>(rest.size()), rest.data());
        }
        std::fprintf(stderr, "No test class named %s (--list names them)\n", argv[1]);
        return 2;
    }
    int failed = 0;
    for (const auto& test : qt_tests()) {
        auto object = test.make();
        failed += QTest::qExec(object.get(), argc, argv);
    }
    return failed;
}
