// Test classes of the window's QTest programs register themselves here, as GoogleTest's TEST() does:
// write TVR_QTEST_SUITE(ClassName) after the class, and the build finds it (cmake/qtest_discover.cmake
// gives every registered class its own ctest entry and fails the build for a test class that is not
// registered).
#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

namespace tvr::test {

using SuiteFactory = std::unique_ptr<QObject> (*)();

struct Suite {
    std::string name;
    SuiteFactory make;
};

// Adds a class under `name`; returns true so that it can initialise a namespace-scope constant.
bool register_suite(const char* name, SuiteFactory make);

// Every registered class, by name.
const std::vector<Suite>& suites();

} // namespace tvr::test

#define TVR_QTEST_SUITE(Class)                                                                               \
    namespace {                                                                                              \
    [[maybe_unused]] const bool tvr_registered_##Class = ::tvr::test::register_suite(                        \
        #Class, []() -> std::unique_ptr<QObject> { return std::make_unique<Class>(); });                     \
    }
