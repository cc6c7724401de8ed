#pragma once

#include <QTranslator>
#include <memory>

namespace tabulo::ui {

/// Makes Qt's own dialogs and buttons speak Polish ("Tak"/"Nie") and numbers and dates follow the
/// Polish locale. The translator returned must outlive the application's windows.
std::unique_ptr<QTranslator> speakPolish();

} // namespace tabulo::ui
