#include "importlines.h"

#include "core/codepage.h"
#include "sepparser2.h"

#include <algorithm>
#include <cstring>

namespace tabulo {

namespace {

// Position of the next c at or after from, or size when there is none (memchr for bytes).
qsizetype findChar(const char* data, qsizetype from, qsizetype size, char c)
{
    const void* p = std::memchr(data + from, c, static_cast<size_t>(size - from));
    return p ? static_cast<const char*>(p) - data : size;
}

qsizetype findChar(const char16_t* data, qsizetype from, qsizetype size, char16_t c)
{
    const qsizetype i = QStringView(data + from, size - from).indexOf(QChar(c));
    return i < 0 ? size : from + i;
}

} // namespace

template <class Ch>
void ImportLines::index(const Ch* data, qsizetype size)
{
    m_starts.clear();
    m_lastLineEnded = size == 0 || data[size - 1] == Ch('\n') || data[size - 1] == Ch('\r');
    if (size == 0)
        return;
    // About one line per 64 characters is a fair first guess; the vector grows if needed.
    m_starts.reserve(static_cast<size_t>(size / 64 + 2));
    m_starts.push_back(0);
    // The next LF and the next CR are each searched for once per stretch of text, so a file of
    // lone CRs costs no more than one of LFs.
    qsizetype nextLf = -1, nextCr = -1;
    qsizetype pos = 0;
    while (pos < size) {
        if (nextLf < pos)
            nextLf = findChar(data, pos, size, Ch('\n'));
        if (nextCr < pos)
            nextCr = findChar(data, pos, size, Ch('\r'));
        const qsizetype b = std::min(nextLf, nextCr);
        if (b >= size)
            break;
        pos = data[b] == Ch('\r') && b + 1 < size && data[b + 1] == Ch('\n') ? b + 2 : b + 1;
        m_starts.push_back(pos);
    }
    // A break at the very end adds no empty line: its start is already the end of the data.
    if (m_starts.back() != size)
        m_starts.push_back(size);
}

template <class Ch>
std::pair<qsizetype, qsizetype> ImportLines::bounds(const Ch* data, qsizetype i) const
{
    const qsizetype s = m_starts[static_cast<size_t>(i)];
    qsizetype e = m_starts[static_cast<size_t>(i) + 1];
    if (e > s && data[e - 1] == Ch('\n'))
        --e;
    if (e > s && data[e - 1] == Ch('\r'))
        --e;
    return {s, e - s};
}

void ImportLines::setBytes(QByteArray data)
{
    m_text = QString();
    m_bytes = std::move(data);
    m_isBytes = true;
    index(m_bytes.constData(), m_bytes.size());
}

void ImportLines::setText(QString text)
{
    m_bytes = QByteArray();
    m_text = std::move(text);
    m_isBytes = false;
    index(reinterpret_cast<const char16_t*>(m_text.constData()), m_text.size());
}

void ImportLines::clear()
{
    m_bytes = QByteArray();
    m_text = QString();
    std::vector<qsizetype>().swap(m_starts);
    m_lastLineEnded = true;
    m_source.clear();
}

std::string_view ImportLines::bytesAt(qsizetype i) const
{
    const auto [s, n] = bounds(m_bytes.constData(), i);
    return std::string_view(m_bytes.constData() + s, static_cast<size_t>(n));
}

std::u16string_view ImportLines::textAt(qsizetype i) const
{
    const auto* data = reinterpret_cast<const char16_t*>(m_text.constData());
    const auto [s, n] = bounds(data, i);
    return std::u16string_view(data + s, static_cast<size_t>(n));
}

QString ImportLines::line(qsizetype i) const
{
    if (m_isBytes)
        return cp1250::decode(bytesAt(i));
    const auto v = textAt(i);
    return QString(reinterpret_cast<const QChar*>(v.data()), static_cast<qsizetype>(v.size()));
}

bool ImportLines::equals(qsizetype i, const QString& text) const
{
    if (m_isBytes) {
        const auto v = bytesAt(i);
        if (static_cast<qsizetype>(v.size()) != text.size())
            return false;
        for (size_t k = 0; k < v.size(); ++k)
            if (cp1250::decodeChar(static_cast<unsigned char>(v[k])) != text.at(static_cast<qsizetype>(k)).unicode())
                return false;
        return true;
    }
    return textAt(i) == sep::u16(text);
}

qsizetype ImportLines::indexOf(const QString& text) const
{
    for (qsizetype i = 0; i < count(); ++i)
        if (equals(i, text))
            return i;
    return -1;
}

} // namespace tabulo
