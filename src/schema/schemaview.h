#pragma once

#include "core/prompter.h"
#include "httpdownload.h"
#include "officialschemas.h"

#include <QString>
#include <functional>

namespace tabulo::schema {

/// Result of reformatting an XML text.
struct FormattedXml
{
    bool ok = false;
    QString text;  ///< the formatted text, or the text as given when it is not XML
    QString error; ///< the parser's error text when not ok
};

/// Reformats an XML text: each element on its own line, two blanks per level, the declaration's
/// values, comments and text kept, whitespace-only text between elements dropped.
[[nodiscard]] FormattedXml formatXmlText(const QString& text);

/// The view's first text: "Wczytaj dane z pliku: %s" with the local schema path.
[[nodiscard]] QString schemaViewPlaceholder(const QString& dir);

/// Why the file at path is no XSD schema (unreadable, empty, not well-formed XML, or a document
/// element other than the XML Schema "schema"); empty when it is one. Imports are not followed.
[[nodiscard]] QString schemaFileFault(const QString& path);

/// The official file that the template's schema address names, which the program carries
/// built in; null when the address names another.
[[nodiscard]] const OfficialSchema* builtInSchemaOf(const QString& templateText);

/// Loading the schema view (b_LoadXSDClick): the schema file in dir when it is there, else the
/// built-in copy of the template's schema, else the file downloaded into dir from the template's
/// address; reads it and formats it into view. True when the view now
/// holds the formatted schema (the load button is then hidden). On a text that is not XML the
/// view holds the text as read and the parser's error has been reported.
bool wczytajSchemat(const QString& dir, const QString& templateText, Prompter& prompter, QString& view,
                    const std::function<void(PobieranieHttp&)>& observer = {}, int timeoutMs = 60000);

} // namespace tabulo::schema
