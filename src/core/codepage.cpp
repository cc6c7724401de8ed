/*
 * Converts text between UTF-16, UTF-8, Windows-1250 and code page 852, and recognises byte-order
 * marks. The two code pages run on lookup tables built on first use and then only read; building
 * the 852 tables needs cp1250::encodeChar and so the 1250 tables. The utf8 functions work by bit
 * patterns and byte ranges instead. Functions that write through a plain char pointer check no
 * space, so the caller sizes the buffer first, with cp1250::utf8Length, utf8::length or the text's
 * own size.
 */
#include "codepage.h"

#include "platform.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <memory>

namespace tabulo {
namespace {

struct Cp1250Tables
{
    std::array<char16_t, 256> toUnicode{};
    // Covers all 65536 UTF-16 units, so a char16_t can index it without a range check.
    std::unique_ptr<unsigned char[]> fromUnicode; // 65536 entries, 0 = not in the code page
    std::array<std::array<char, 4>, 256> utf8{};   // UTF-8 bytes of each code, length in [3]

    Cp1250Tables() : fromUnicode(new unsigned char[65536]())
    {
        const std::array<char16_t, 256> system = platform::codePageTable(1250);
        for (int b = 0; b < 256; ++b) {
            char16_t c = system[static_cast<size_t>(b)];
            // ASCII maps to itself whatever the system table says; the converters' shortcuts for
            // codes below 0x80 rely on it.
            if (b < 0x80)
                c = static_cast<char16_t>(b);
            toUnicode[static_cast<size_t>(b)] = c;
            // The lowest byte wins when two share a character. U+FFFD is left without a byte, so
            // it encodes as '?'.
            if (c != u'\uFFFD' && fromUnicode[c] == 0)
                fromUnicode[c] = static_cast<unsigned char>(b);
            // A single UTF-16 unit takes at most three UTF-8 bytes, which leaves slot[3] free for
            // the length: U+0105 is stored as C4 85 with length 2.
            const QByteArray u8 = QString(QChar(c)).toUtf8();
            auto& slot = utf8[static_cast<size_t>(b)];
            for (qsizetype i = 0; i < u8.size() && i < 3; ++i)
                slot[static_cast<size_t>(i)] = u8.at(i);
            slot[3] = static_cast<char>(u8.size());
        }
    }
};

const Cp1250Tables& tables()
{
    static const Cp1250Tables t;
    return t;
}

// DOS Latin 2: the characters of its bytes, and the Windows-1250 byte of each (0 for none).
struct Cp852Tables
{
    std::array<char16_t, 256> toUnicode{};
    std::array<unsigned char, 256> to1250{};

    Cp852Tables() : toUnicode(platform::codePageTable(852))
    {
        for (int b = 0; b < 256; ++b) {
            if (b < 0x80)
                toUnicode[static_cast<size_t>(b)] = static_cast<char16_t>(b);
            const char16_t c = toUnicode[static_cast<size_t>(b)];
            const char w = cp1250::encodeChar(c);
            // encodeChar answers '?' both for a real question mark and for a missing character;
            // comparing c tells them apart. Byte 0 also maps to 0, which to1250 has to allow for.
            to1250[static_cast<size_t>(b)] = w == '?' && c != u'?' ? 0 : static_cast<unsigned char>(w);
        }
    }
};

const Cp852Tables& tables852()
{
    static const Cp852Tables t;
    return t;
}

} // namespace

namespace cp852 {

QString decode(std::string_view bytes)
{
    const auto& t = tables852().toUnicode;
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const char b : bytes)
        *dst++ = QChar(t[static_cast<unsigned char>(b)]);
    return out;
}

QByteArray encode(QStringView text)
{
    // Built on the first call only. ASCII gets no entries because the loop over the text handles
    // it directly.
    static const std::unique_ptr<unsigned char[]> fromUnicode = [] {
        std::unique_ptr<unsigned char[]> m(new unsigned char[65536]());
        const auto& t = tables852().toUnicode;
        // Runs downwards so that the lowest byte is written last and wins for a character that
        // occurs twice.
        for (int b = 255; b >= 0x80; --b)
            if (t[static_cast<size_t>(b)] != u'\uFFFD')
                m[t[static_cast<size_t>(b)]] = static_cast<unsigned char>(b);
        return m;
    }();
    QByteArray out(text.size(), Qt::Uninitialized);
    char* dst = out.data();
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        *dst++ = c < 0x80 ? static_cast<char>(c) : fromUnicode[c] ? static_cast<char>(fromUnicode[c]) : '?';
    }
    return out;
}

bool to1250(QByteArray& bytes)
{
    const auto& t = tables852().to1250;
    // Every byte is checked before one is changed, so a failed call cannot leave the array half
    // converted. as_const keeps this reading pass from detaching shared data.
    for (const char b : std::as_const(bytes))
        if (t[static_cast<unsigned char>(b)] == 0 && b != 0)
            return false;
    for (char& b : bytes)
        b = static_cast<char>(t[static_cast<unsigned char>(b)]);
    return true;
}

} // namespace cp852

namespace cp1250 {

char encodeChar(char16_t c) noexcept
{
    if (c < 0x80)
        return static_cast<char>(c);
    // ASCII has already returned, so a 0 from the table can only mean a missing character; NUL,
    // whose entry is also 0, never gets this far.
    const unsigned char b = tables().fromUnicode[c];
    return b ? static_cast<char>(b) : '?';
}

char16_t decodeChar(unsigned char b) noexcept { return tables().toUnicode[b]; }

QByteArray encode(QStringView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = encodeChar(text[i].unicode());
    return out;
}

void encodeTo(QStringView text, char* out)
{
    // Most ledger text is ASCII: check and narrow in two loops the compiler can vectorise.
    const char16_t* src = text.utf16();
    const qsizetype n = text.size();
    // OR-ing all units leaves a value below 0x80 exactly when every unit is ASCII; a single U+0105
    // sends the whole text through the table loop instead.
    char16_t any = 0;
    for (qsizetype i = 0; i < n; ++i)
        any |= src[i];
    if (any < 0x80) {
        for (qsizetype i = 0; i < n; ++i)
            out[i] = static_cast<char>(src[i]);
        return;
    }
    const auto& t = tables();
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else {
            const unsigned char b = t.fromUnicode[c];
            *out++ = b ? static_cast<char>(b) : '?';
        }
    }
}

void encodeAppend(QStringView text, std::string& out)
{
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(text.size()));
    encodeTo(text, out.data() + start);
}

QString decode(std::string_view bytes)
{
    const auto& t = tables();
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* d = out.data();
    for (size_t i = 0; i < bytes.size(); ++i)
        d[i] = QChar(t.toUnicode[static_cast<unsigned char>(bytes[i])]);
    return out;
}

void appendUtf8(std::string_view bytes, std::string& out)
{
    const auto& t = tables();
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else {
            const auto& slot = t.utf8[b];
            out.append(slot.data(), static_cast<size_t>(slot[3]));
        }
    }
}

// Clears out before reading, so text must not point into it. The lead byte's bit pattern sets how
// many continuation bytes to expect, and each adds six bits: E2 82 AC gives 0x2, 0x82, then
// 0x20AC, which encodeChar turns into a byte.
size_t fromUtf8(std::string_view text, std::string& out)
{
    size_t replaced = 0;
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++p;
            continue;
        }
        char32_t cp = 0;
        int extra = 0;
        if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            out.push_back('?');
            ++replaced;
            ++p;
            continue;
        }
        ++p;
        int i = 0;
        for (; i < extra && p < end && (*p & 0xC0) == 0x80; ++i, ++p)
            cp = (cp << 6) | (*p & 0x3F);
        // The loop stopped at the end or at the first byte that is not a continuation, and that
        // byte is read afresh: C4 41 gives "?A".
        if (i < extra) {
            out.push_back('?');
            ++replaced;
            continue;
        }
        if (cp > 0xFFFF) {
            out.append("??"); // a surrogate pair
            // Counts once although two '?' are written, because the result counts characters, not
            // bytes.
            ++replaced;
        } else {
            const char b8 = encodeChar(static_cast<char16_t>(cp));
            replaced += b8 == '?';
            out.push_back(b8);
        }
    }
    return replaced;
}

// Sums the stored lengths, which is exactly what toUtf8 writes for the same bytes.
size_t utf8Length(std::string_view bytes) noexcept
{
    const auto& t = tables();
    size_t n = 0;
    for (char ch : bytes)
        n += static_cast<size_t>(t.utf8[static_cast<unsigned char>(ch)][3]);
    return n;
}

void toUtf8(std::string_view bytes, char* out) noexcept
{
    const auto& t = tables();
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            *out++ = ch;
        } else {
            const auto& slot = t.utf8[b];
            for (int i = 0; i < slot[3]; ++i)
                *out++ = slot[static_cast<size_t>(i)];
        }
    }
}

} // namespace cp1250

namespace utf8 {

namespace {

bool isLead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The length of the well-formed sequence at p, or 0 when there is none.
size_t sequenceLength(const unsigned char* p, const unsigned char* end) noexcept
{
    const unsigned char b = *p;
    if (b < 0x80)
        return 1;
    size_t n = 0;
    // lo and hi bound the second byte only, where the remaining overlong forms, surrogates and
    // values past U+10FFFF show: E0 80 and ED A0 fail, E0 A0 passes. Overlong two-byte forms are
    // already shut out by starting at C2.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0)
            lo = 0xA0; // overlong
        else if (b == 0xED)
            hi = 0x9F; // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0)
            lo = 0x90; // overlong
        else if (b == 0xF4)
            hi = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    // The length test comes first, so p[1] is read only when the whole sequence fits before end.
    if (static_cast<size_t>(end - p) < n || p[1] < lo || p[1] > hi)
        return 0;
    for (size_t i = 2; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return n;
}

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

size_t characters(std::string_view bytes) noexcept
{
    return static_cast<size_t>(std::count_if(bytes.begin(), bytes.end(), isLead));
}

// Finds the end by characters first, then tightens it by bytes. For "aąb" (61 C4 85 62) and max 2
// the end is 3 and chars is 3; a maxBytes of 2 would land on 85 and step back to 1.
size_t cut(std::string_view bytes, size_t max, size_t maxBytes, size_t& chars) noexcept
{
    size_t count = 0;
    size_t at = bytes.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (!isLead(bytes[i]))
            continue;
        // The start of character number max, counted from 0, is the end of the first max
        // characters. The loop goes on because chars needs the whole text.
        if (count == max)
            at = i;
        ++count;
    }
    chars = count;
    if (at > maxBytes) {
        at = maxBytes;
        while (at > 0 && !isLead(bytes[at]))
            --at;
    }
    return at;
}

bool valid(std::string_view bytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const size_t n = sequenceLength(p, end);
        if (n == 0)
            return false;
        p += n;
    }
    return true;
}

// After a failure it advances a single byte, so E2 82 before an 'A' gives U+FFFD twice and then
// 'A'. out is cleared first, so bytes must not point into it.
void repair(std::string_view bytes, std::string& out)
{
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const size_t n = sequenceLength(p, end);
        if (n == 0) {
            out.append("\xEF\xBF\xBD");
            ++p;
        } else {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
        }
    }
}

// Starts from the unit count and takes off one for each high surrogate directly followed by a low
// one; a lone surrogate still counts as one.
qsizetype characters(QStringView text) noexcept
{
    qsizetype n = text.size();
    for (qsizetype i = 1; i < text.size(); ++i)
        if (isLow(text[i].unicode()) && isHigh(text[i - 1].unicode()))
            --n;
    return n;
}

qsizetype unitsOf(QStringView text, qsizetype max) noexcept
{
    qsizetype i = 0;
    // A pair moves i by two but count by one. Testing i + 1 first keeps a high surrogate at the
    // very end from reading past the text.
    for (qsizetype count = 0; i < text.size() && count < max; ++count)
        i += isHigh(text[i].unicode()) && i + 1 < text.size() && isLow(text[i + 1].unicode()) ? 2 : 1;
    return i;
}

// Its branches must stay in step with encodeTo, which writes without checking the space.
size_t length(QStringView text) noexcept
{
    size_t n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            n += 1;
        } else if (c < 0x800) {
            n += 2;
        } else if (isHigh(c) && i + 1 < text.size() && isLow(text[i + 1].unicode())) {
            n += 4;
            ++i;
        } else {
            n += 3; // a lone surrogate becomes U+FFFD
        }
    }
    return n;
}

void encodeTo(QStringView text, char* out) noexcept
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
            continue;
        }
        if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
            continue;
        }
        if (isHigh(static_cast<char16_t>(c)) && i + 1 < text.size() && isLow(text[i + 1].unicode())) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; ++i consumes the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i].unicode() - 0xDC00);
            *out++ = static_cast<char>(0xF0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
            continue;
        }
        // U+FFFD takes three bytes, matching what length counted for a lone surrogate.
        if (isHigh(static_cast<char16_t>(c)) || isLow(static_cast<char16_t>(c)))
            c = 0xFFFD;
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace utf8

// Without a mark the default comes back, naming Windows-1250 with length 0, so the encoding is a
// detected one only when found is set.
BomInfo detectBom(const QByteArray& data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        return {true, TextEncoding::Utf8, 3};
    if (data.startsWith("\xFF\xFE"))
        return {true, TextEncoding::Utf16LE, 2};
    if (data.startsWith("\xFE\xFF"))
        return {true, TextEncoding::Utf16BE, 2};
    return {};
}

QString decodeText(const QByteArray& data, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Windows1250:
        return cp1250::decode(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    case TextEncoding::Utf8:
        return QString::fromUtf8(data);
    case TextEncoding::Utf16LE: {
        QStringDecoder d(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        return d.decode(data);
    }
    case TextEncoding::Utf16BE: {
        QStringDecoder d(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
        return d.decode(data);
    }
    case TextEncoding::Ibm852:
        return cp852::decode(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    }
    return {};
}

QByteArray encodeText(QStringView text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Windows1250:
        return cp1250::encode(text);
    case TextEncoding::Utf8:
        return text.toUtf8();
    case TextEncoding::Utf16LE: {
        // WriteBom is not among the flags, so no mark is written; a caller that wants one puts the
        // bytes of bomFor in front.
        QStringEncoder e(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        return e.encode(text);
    }
    case TextEncoding::Utf16BE: {
        QStringEncoder e(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
        return e.encode(text);
    }
    case TextEncoding::Ibm852:
        return cp852::encode(text);
    }
    return {};
}

QByteArray bomFor(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QByteArray("\xEF\xBB\xBF");
    case TextEncoding::Utf16LE:
        return QByteArray("\xFF\xFE");
    case TextEncoding::Utf16BE:
        return QByteArray("\xFE\xFF");
    default:
        return {};
    }
}

} // namespace tabulo
