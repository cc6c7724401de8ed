#pragma once

#include <QObject>
#include <functional>
#include <vector>

// Each test file registers its QtTest class here; main.cpp runs them all in one program.
namespace tabulo::uitest {

[[nodiscard]] inline std::vector<std::function<QObject*()>>& registry()
{
    static std::vector<std::function<QObject*()>> tests;
    return tests;
}

struct Registrar
{
    explicit Registrar(std::function<QObject*()> make) { registry().push_back(std::move(make)); }
};

} // namespace tabulo::uitest

#define TABULO_UI_TEST(Class) static const tabulo::uitest::Registrar registrar_##Class([] { return new Class; });
