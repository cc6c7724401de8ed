/*
 * Tells which document type an XML file holds without parsing the whole of it. documentOfFile
 * reads the first kStart bytes, rootNamespace scans them past the prolog to the first start tag
 * and takes the namespace bound to that tag's prefix, and documentOfNamespace looks it up among
 * the built-in documents. A failure on the way becomes an empty string, which the lookup turns
 * into nullptr, so unreadable, malformed and unknown files give the caller the same answer.
 */
#include "documentfile.h"

#include <QFile>
#include <QStringView>

namespace tabulo {

namespace {

// Enough for a prolog with a comment or two and the document element's start tag.
constexpr qint64 kStart = 64 * 1024;

bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The text from the start, as characters: UTF-16 by its mark, else bytes whose markup is ASCII
// (UTF-8, Windows-1250 and the like).
QString decodeStart(QByteArrayView start)
{
    const auto b = [&](qsizetype i) { return static_cast<unsigned char>(start[i]); };
    if (start.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
        const bool little = b(0) == 0xFF;
        QString text;
        text.reserve(start.size() / 2);
        // The bound on i + 1 drops an odd last byte instead of reading past the end.
        for (qsizetype i = 2; i + 1 < start.size(); i += 2)
            text.append(QChar(little ? char16_t(b(i) | (b(i + 1) << 8)) : char16_t((b(i) << 8) | b(i + 1))));
        return text;
    }
    // Latin-1 turns each byte into one character and cannot fail, so a UTF-8 mark arrives as the
    // three characters EF, BB, BF that rootNamespace skips.
    return QString::fromLatin1(start.data(), start.size());
}

} // namespace

QString rootNamespace(QByteArrayView start)
{
    const QString text = decodeStart(start);
    const QStringView t(text);
    qsizetype i = 0;
    // The prolog: declaration, processing instructions, comments, the document type.
    for (;;) {
        while (i < t.size() && (isSpace(t[i]) || t[i] == QChar(0xFEFF) || t[i] == QChar(0xEF) ||
                                t[i] == QChar(0xBB) || t[i] == QChar(0xBF)))
            ++i;
        if (i >= t.size() || t[i] != u'<')
            return {};
        const QStringView rest = t.mid(i);
        qsizetype end = -1;
        if (rest.startsWith(u"<?"))
            end = rest.indexOf(u"?>") + 2;
        else if (rest.startsWith(u"<!--"))
            end = rest.indexOf(u"-->") + 3;
        else if (rest.startsWith(u"<!")) {
            // A document type, with its internal subset in brackets.
            int brackets = 0;
            for (qsizetype k = 2; k < rest.size(); ++k) {
                if (rest[k] == u'[')
                    ++brackets;
                else if (rest[k] == u']')
                    --brackets;
                else if (rest[k] == u'>' && brackets <= 0) {
                    end = k + 1;
                    break;
                }
            }
        } else
            break;
        // Only an unclosed document type arrives here with -1. For an unclosed "<?" or "<!--" the
        // -1 of indexOf has become 1 or 2, so i lands inside the markup and the next pass returns
        // empty for want of a "<".
        if (end <= 0)
            return {};
        i += end;
    }
    // The start tag: its name, then attributes up to ">" or "/>".
    ++i;
    const qsizetype nameStart = i;
    while (i < t.size() && !isSpace(t[i]) && t[i] != u'>' && t[i] != u'/')
        ++i;
    const QStringView name = t.mid(nameStart, i - nameStart);
    const qsizetype colon = name.indexOf(u':');
    // An element named a:JPK needs xmlns:a, a plain JPK needs xmlns.
    const QString wanted = colon < 0 ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + name.left(colon).toString();
    for (;;) {
        while (i < t.size() && isSpace(t[i]))
            ++i;
        if (i >= t.size() || t[i] == u'>' || t[i] == u'/')
            return {};
        const qsizetype attrStart = i;
        while (i < t.size() && !isSpace(t[i]) && t[i] != u'=')
            ++i;
        const QStringView attr = t.mid(attrStart, i - attrStart);
        while (i < t.size() && isSpace(t[i]))
            ++i;
        if (i >= t.size() || t[i] != u'=')
            return {};
        ++i;
        while (i < t.size() && isSpace(t[i]))
            ++i;
        if (i >= t.size() || (t[i] != u'"' && t[i] != u'\''))
            return {};
        const QChar quote = t[i++];
        // The value runs to the same quote that opened it, so a ">" inside it does not end the
        // tag.
        const qsizetype valueEnd = t.indexOf(quote, i);
        if (valueEnd < 0)
            return {};
        if (attr == wanted)
            return t.mid(i, valueEnd - i).trimmed().toString();
        i = valueEnd + 1;
    }
}

const DocumentSpec* documentOfNamespace(const QString& uri)
{
    if (uri.isEmpty())
        return nullptr;
    // Only the entry with an empty prefix identifies a document: the xsi namespace stands in both
    // tables and would match whichever came first.
    for (const DocumentSpec* doc : {&jpkKr1(), &jpkKrPd()})
        for (const NamespaceSpec& ns : doc->namespaces)
            if (!*ns.prefix && uri == QLatin1StringView(ns.uri))
                return doc;
    return nullptr;
}

const DocumentSpec* documentOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return documentOfNamespace(rootNamespace(file.read(kStart)));
}

} // namespace tabulo
