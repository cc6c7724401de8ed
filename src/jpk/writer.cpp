// The generate command: the same steps for every document, its rows laid out by the layout of its
// description (flat sections, or sections by body order with nested rows).

#include "writer.h"
#include "writerinternal.h"

#include "jpktemplate.h"

#include "core/prompter.h"
#include "core/workspace.h"

#include <optional>
#include <pugixml.hpp>

namespace tabulo::jpk {

using namespace internal;

GenerateStatus writeDocument(Workspace& ws, OutputRequest& request, Prompter& prompter, Progress& progress,
                             const GenerateOptions& options)
{
    const DocumentSpec& document = ws.document();
    // The document as the question before replacing a file and the closing message name it.
    const char* const asked = document.systemCode;
    const HeaderFieldSpec* form = document.headerByElement(u"KodFormularza");
    const QString created = form ? QString::fromUtf8(form->templateText) : QString::fromLatin1(document.rootElement);

    const QString confirmed = request.path;
    if (const std::optional<GenerateStatus> stop = confirmFileName(confirmed, prompter, asked))
        return *stop;
    pugi::xml_document doc;
    const QString& given = options.templateOverride;
    if (!loadTemplate(doc, given.isEmpty() ? templateText(document) : given, prompter))
        return GenerateStatus::TemplateError;

    StreamedRows rows;
    std::optional<FinishProgress> finish;
    try {
        const auto layOut = document.bodyOrder.empty() ? &layOutFlat : &layOutNested;
        if (const std::optional<GenerateStatus> stop =
                layOut(ws, prompter, progress, doc.document_element(), options, finish, rows))
            return *stop;
    } catch (const std::exception&) {
        prompter.message(QStringLiteral("Błąd ustawienia danych w JPK\r") + failureText());
        return GenerateStatus::FillError;
    }

    // The file name rule, then the file.
    request.path = applyFileNameRule(request.path, prompter);
    const QString& fileName = request.path;
    try {
        if (fileName != confirmed && refused(fileName, prompter))
            return GenerateStatus::SaveError;
        if (fileName != confirmed && !mayReplace(fileName, prompter, asked))
            return GenerateStatus::NotReplaced;
        std::string head;
        {
            StringWriter w(head);
            doc.save(w, kIndent, outputFormat(), pugi::encoding_utf8);
        }
        streamFile(head, rows.markers, fileName, rows.fill);
        if (request.verify && options.verify)
            return options.verify(fileName) ? GenerateStatus::Written : GenerateStatus::Invalid;
        prompter.message(QStringLiteral("Utworzono plik ") + created + u'\r' + fileName);
        return GenerateStatus::Written;
    } catch (const std::exception&) {
        prompter.message(QStringLiteral("Błąd zapisu JPK do:") + fileName + u'\r' + failureText());
    }
    return GenerateStatus::SaveError;
}

} // namespace tabulo::jpk
