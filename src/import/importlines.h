#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <string_view>
#include <vector>

namespace tabulo {

/// The lines of an import file (the system's ImpStrings). A Windows-1250 file keeps its bytes as
/// they are (one byte per character, half the memory of UTF-16 text, and the ledger stores text
/// in that code page anyway); other code pages are held as one UTF-16 text. Lines are views
/// into that one buffer, without their line breaks.
class ImportLines
{
public:
    /// Lines of Windows-1250 bytes; CR LF, LF and CR end a line, a final break adds no line.
    void setBytes(QByteArray data);
    /// Lines of a text, split in the same way.
    void setText(QString text);
    /// Releases the lines.
    void clear();
    /// The file the lines were read from (for messages); empty when not from a file.
    [[nodiscard]] const QString& source() const { return m_source; }
    void setSource(const QString& fileName) { m_source = fileName; }

    [[nodiscard]] qsizetype count() const { return m_starts.empty() ? 0 : static_cast<qsizetype>(m_starts.size()) - 1; }
    [[nodiscard]] bool isEmpty() const { return count() == 0; }
    /// True when the lines are Windows-1250 bytes (bytesAt), false for UTF-16 text (textAt).
    [[nodiscard]] bool isBytes() const { return m_isBytes; }
    [[nodiscard]] std::string_view bytesAt(qsizetype i) const;
    [[nodiscard]] std::u16string_view textAt(qsizetype i) const;
    /// False when the last line has no line break after it (an export cut short may end so).
    [[nodiscard]] bool lastLineEnded() const { return m_lastLineEnded; }
    /// Line i as text.
    [[nodiscard]] QString line(qsizetype i) const;
    /// Line i equals text exactly (case-sensitive, blanks counted).
    [[nodiscard]] bool equals(qsizetype i, const QString& text) const;
    /// Index of the first line, from the top, that equals text; -1 when none does.
    [[nodiscard]] qsizetype indexOf(const QString& text) const;

private:
    template <class Ch>
    void index(const Ch* data, qsizetype size);
    template <class Ch>
    [[nodiscard]] std::pair<qsizetype, qsizetype> bounds(const Ch* data, qsizetype i) const;

    QByteArray m_bytes;
    QString m_text;
    std::vector<qsizetype> m_starts; // start of each line, then the end of the data
    bool m_isBytes = true;
    bool m_lastLineEnded = true;
    QString m_source;
};

} // namespace tabulo
