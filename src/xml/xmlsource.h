#pragma once

#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tabulo::xml {

/// Where a document's bytes come from, a window at a time: the file itself, or its text turned
/// into UTF-8 when it is in another encoding (UTF-16 with or without a byte-order mark, or an
/// 8-bit code page it declares, which the parser does not know).
class XmlSource
{
public:
    explicit XmlSource(const QString& fileName);
    ~XmlSource();
    XmlSource(const XmlSource&) = delete;
    XmlSource& operator=(const XmlSource&) = delete;

    /// Opens the file and fills the first window: at most maxWindow bytes, and no more than the
    /// file and slack (a small file costs a small window). False on failure, said by error().
    bool open(size_t maxWindow, size_t slack);
    /// Why the file could not be opened or read.
    [[nodiscard]] const QString& error() const { return m_error; }
    /// The size of the text read: the file's, or the decoded text's; 0 for a pipe.
    [[nodiscard]] std::uint64_t size() const;

    /// The window: its bytes, how many of them hold text, and the text offset of the first one.
    [[nodiscard]] char* data() const { return m_data.get(); }
    [[nodiscard]] size_t length() const { return m_length; }
    [[nodiscard]] size_t capacity() const { return m_capacity; }
    [[nodiscard]] std::uint64_t base() const { return m_base; }
    /// True once the window holds the end of the text.
    [[nodiscard]] bool atEnd() const { return m_atEnd; }

    /// Drops the window's first n bytes and reads on; a window that the bytes kept fill is made
    /// twice as large. False on a read error.
    bool advance(size_t n);
    /// Closes the file and gives the window's memory back.
    void close();

private:
    bool fill();
    qint64 read(char* to, qint64 n);

    QFile m_file;
    QString m_error;
    QByteArray m_decoded; // the whole text as UTF-8, when the file is in another encoding
    qint64 m_decodedAt = 0;
    bool m_isDecoded = false;
    // Not cleared when made, as the bytes are overwritten by the file anyway.
    std::unique_ptr<char[]> m_data;
    size_t m_capacity = 0;
    size_t m_length = 0;
    std::uint64_t m_base = 0;
    bool m_atEnd = false;
};

} // namespace tabulo::xml
