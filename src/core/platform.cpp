#include "platform.h"

#include <QStringDecoder>

namespace tabulo::platform {

QString Utf8Pieces::feed(const char* data, std::size_t size)
{
    m_pending.append(data, static_cast<qsizetype>(size));
    // The start of the last character, and whether all its bytes are there.
    qsizetype whole = m_pending.size();
    for (qsizetype back = 1; back <= 4 && back <= m_pending.size(); ++back) {
        const auto c = static_cast<unsigned char>(m_pending.at(m_pending.size() - back));
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        const qsizetype need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (need > back && c < 0xF8)
            whole = m_pending.size() - back;
        break;
    }
    const QString text = QString::fromUtf8(m_pending.constData(), whole);
    m_pending.remove(0, whole);
    return text;
}

} // namespace tabulo::platform
