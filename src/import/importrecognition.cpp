/*
 * Guesses how an import file is written (code page, field separator, quote, decimal sign, date
 * format) from a sample at its start, then passes over the whole file once to find where its
 * blocks begin. The guesses run in a fixed order on one shared result, because quotes, values and
 * blocks are judged on fields cut with the separator found before them. A guess that fails leaves
 * its item unset and stores a reason; one that succeeds stores a certainty up to 1. A separate
 * path reads the lines of one block using the workspace's settings instead of guesses, through the
 * same line reader.
 */
#include "importrecognition.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/platform.h"
#include "sepparser2.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

namespace tabulo {

namespace {

using Bytes = std::string_view;

// The order matters on a tie: when two candidates score the same mean field count, the earlier one
// is kept, so a semicolon beats a tab, a comma and a bar.
constexpr char kSeparators[] = {';', '\t', ',', '|'};
const QString kPolishLetters = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");

bool isDigit(char c) { return c >= '0' && c <= '9'; }

Bytes trimmed(Bytes b) { return cp1250::trimmed(b); }

bool isBracketLine(Bytes line)
{
    // Blanks around the brackets are ignored and "[]" passes. The size test also keeps front() and
    // back() from being called on an empty view.
    const Bytes t = trimmed(line);
    return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

// Separators outside quotes, plus one: the parser's field count of a full line (trailing empty
// fields included, so that a line with empty last fields counts like its neighbours).
int rawFieldCount(Bytes line, char separator)
{
    // Zero is kept for an empty line so that BlockScanner can tell it from a line of one field,
    // which gives 1.
    if (line.empty())
        return 0;
    int n = 1;
    bool quoted = false;
    for (const char c : line) {
        // A doubled quote inside a quoted field flips the state twice and so changes nothing. With
        // ';' the line a;"b;c"; gives 3: two separators stand outside quotes, plus one.
        if (c == '"')
            quoted = !quoted;
        else if (c == separator && !quoted)
            ++n;
    }
    return n;
}

// The fields of a line as the parser reads them: split outside quotes, dequoted, trimmed.
std::vector<std::string> fieldsOf(Bytes line, char separator)
{
    std::vector<std::string> out;
    std::string current;
    bool quoted = false;
    // Closes the current field. A field that opens with a quote is read up to its closing quote, a
    // doubled quote becomes one, and whatever follows the closing quote is dropped. The view f
    // points into current, so current may be cleared only after v has been copied out.
    const auto finish = [&] {
        Bytes f = trimmed(current);
        std::string v;
        if (!f.empty() && f.front() == '"') {
            for (std::size_t i = 1; i < f.size(); ++i) {
                if (f[i] == '"') {
                    if (i + 1 < f.size() && f[i + 1] == '"') {
                        v.push_back('"');
                        ++i;
                        continue;
                    }
                    break;
                }
                v.push_back(f[i]);
            }
        } else {
            v.assign(f);
        }
        out.push_back(std::string(trimmed(v)));
        current.clear();
    };
    for (const char c : line) {
        // The quote is also kept in current, because finish needs to see it to know that the field
        // was quoted. An unclosed quote hides the separators in the rest of the line.
        if (c == '"')
            quoted = !quoted;
        if (c == separator && !quoted)
            finish();
        else
            current.push_back(c);
    }
    // An empty last field is not added: "a;b;" gives two fields here but 3 in rawFieldCount.
    // Callers must therefore check a column index against the size of each row.
    if (!current.empty())
        finish();
    return out;
}

// Lines of a device split at CR LF, LF or CR, read chunk by chunk; a line is valid until the next call.
class LineReader
{
public:
    // start holds bytes the caller has already taken from the device, without any byte order mark.
    // They are served first and reading goes on from the device's current position, so nothing has
    // to be rewound. The device is held by reference and must outlive the reader.
    LineReader(QIODevice& device, QByteArray start, const QString& fileName)
        : m_device(device), m_buffer(std::move(start)), m_fileName(fileName)
    {
    }

    bool next(Bytes& line)
    {
        while (true) {
            // Fetched again on every pass, since fill() changes the buffer and may move its data.
            const char* data = m_buffer.constData();
            const qsizetype size = m_buffer.size();
            qsizetype i = m_pos;
            while (i < size && data[i] != '\n' && data[i] != '\r')
                ++i;
            // A CR that is the last byte in the buffer is not yet taken as a break, because its LF
            // may come with the next chunk. With "ab\r" buffered and "\ncd" still to come,
            // deciding now would yield an extra empty line. Once the device is exhausted, the CR
            // stands alone and ends the line.
            if (i < size && (data[i] == '\n' || i + 1 < size || m_eof)) {
                line = Bytes(data + m_pos, static_cast<std::size_t>(i - m_pos));
                m_pos = i + 1;
                if (data[i] == '\r' && m_pos < size && data[m_pos] == '\n')
                    ++m_pos;
                return true;
            }
            // Text after the last break is returned as a line of its own, while a break at the
            // very end adds none.
            if (m_eof) {
                if (m_pos >= size)
                    return false;
                line = Bytes(data + m_pos, static_cast<std::size_t>(size - m_pos));
                m_pos = size;
                return true;
            }
            fill();
        }
    }

private:
    void fill()
    {
        // Dropping the consumed bytes is what ends the life of the line handed out before. The
        // unfinished line moves to the front of the buffer and the new chunk is appended to it, so
        // a line may be longer than a chunk.
        m_buffer.remove(0, m_pos);
        m_pos = 0;
        const qsizetype old = m_buffer.size();
        m_buffer.resize(old + kChunk);
        const qint64 n = m_device.read(m_buffer.data() + old, kChunk);
        if (n < 0)
            throw TabuloError(QStringLiteral("Błąd odczytu pliku \"%1\". %2").arg(m_fileName, m_device.errorString()));
        // Cuts off the part of the enlarged buffer that the read did not fill. Without this,
        // leftover bytes would be scanned as text.
        m_buffer.truncate(old + n);
        if (n == 0)
            m_eof = true;
    }

    static constexpr qsizetype kChunk = qsizetype(1) << 20;
    QIODevice& m_device;
    QByteArray m_buffer;
    // First byte of m_buffer not yet handed out as part of a line.
    qsizetype m_pos = 0;
    bool m_eof = false;
    QString m_fileName;
};

// ---- code page ----

// Length of the valid UTF-8 sequence at p (0 when invalid); a sequence cut by the end is valid
// when cutOk (the sample ends in the middle of the file).
int utf8Sequence(const unsigned char* p, std::size_t n, bool cutOk)
{
    const unsigned char c = p[0];
    int len = 0;
    unsigned min = 0;
    // The ranges leave out 0xC0, 0xC1 and everything from 0xF5 up, which cannot start a valid
    // sequence. The caller must pass at least one byte, as p[0] is read unchecked.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    // Keeps the payload bits of the first byte: five for a length of 2, four for 3, three for 4.
    // For C4 85 this gives 4, and the loop then makes (4 << 6) | 5 = 0x105, the letter ą.
    unsigned cp = c & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) {
        // For a cut sample the number of bytes left is returned, so the caller's position lands
        // exactly on the end and not beyond it.
        if (static_cast<std::size_t>(k) >= n)
            return cutOk ? static_cast<int>(n) : 0;
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    // Refuses values written with more bytes than they need, surrogates, and values past the
    // Unicode range. E0 80 80, for example, decodes to 0, below the minimum of 0x800 for three
    // bytes.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

const std::array<char16_t, 128>& cp852High()
{
    // Built on the first call and then reused. Index 0 stands for byte 0x80, so callers subtract
    // 0x80 from the byte.
    static const std::array<char16_t, 128> table = [] {
        std::array<char16_t, 128> t{};
        const std::array<char16_t, 256> all = platform::codePageTable(852);
        std::copy(all.begin() + 0x80, all.end(), t.begin());
        return t;
    }();
    return table;
}

void recogniseCodePage(Bytes sample, bool cut, ImportRecognition& r)
{
    const auto idx = static_cast<size_t>(FormatItem::Encoding);
    // bomLength is set for a UTF-8 mark alone, so the mark settles the page without looking at the
    // text.
    if (r.bomLength > 0) {
        r.codePage = 1;
        r.certainty[idx] = 1.0;
        return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(sample.data());
    const std::size_t n = sample.size();
    std::size_t multi = 0, high = 0;
    bool utf8 = true;
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        ++high;
        // The first invalid sequence rules UTF-8 out for the whole sample. The loop then goes on
        // byte by byte, just to count the high bytes.
        if (utf8) {
            const int len = utf8Sequence(p + i, n - i, cut);
            if (len == 0) {
                utf8 = false;
            } else {
                ++multi;
                i += static_cast<std::size_t>(len);
                continue;
            }
        }
        ++i;
    }
    if (high == 0) {
        r.why[idx] = QStringLiteral("plik zawiera tylko znaki ASCII - każda strona kodowa czyta go tak samo");
        return;
    }
    if (utf8) {
        r.codePage = 1;
        // Text in another code page rarely forms valid sequences by chance, so even one is strong
        // evidence: one gives 0.88, five or more give 1.
        r.certainty[idx] = std::min(1.0, 0.85 + 0.03 * static_cast<double>(multi));
        return;
    }
    // Windows-1250 or DOS-852: the one whose reading of the high bytes gives Polish letters.
    std::size_t polish1250 = 0, polish852 = 0;
    // A byte may count for both pages: 0xA5 is Ą in Windows-1250 and ą in DOS-852, whereas 0xB9 is
    // a Polish letter in Windows-1250 alone. The decision therefore rests on the difference
    // between the two counts.
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] < 0x80)
            continue;
        if (kPolishLetters.contains(QChar(cp1250::decodeChar(p[i]))))
            ++polish1250;
        if (kPolishLetters.contains(QChar(cp852High()[p[i] - 0x80])))
            ++polish852;
    }
    const std::size_t best = std::max(polish1250, polish852), other = std::min(polish1250, polish852);
    if (best == 0 || best == other) {
        r.why[idx] = QStringLiteral("znaki spoza ASCII nie dają polskich liter ani w Windows-1250, ani w DOS-852");
        return;
    }
    r.codePage = polish1250 > polish852 ? 0 : 2;
    const double share = static_cast<double>(best) / static_cast<double>(high);
    const double margin = static_cast<double>(best - other) / static_cast<double>(best);
    // Three factors lower the certainty: high bytes that are no Polish letters, a close rival, and
    // fewer than five letters. With 10 high bytes, 8 letters under one page and 2 under the other,
    // it is 0.8 * 0.75 * 1 = 0.6.
    r.certainty[idx] = std::clamp(share * margin * std::min(1.0, static_cast<double>(best) / 5.0), 0.0, 1.0);
}

// ---- separator and quote ----

struct SampleLine
{
    // A view into the sample, valid while the sample's buffer stays unchanged.
    Bytes text;
    bool bracket = false;
};

void recogniseSeparator(const std::vector<SampleLine>& lines, ImportRecognition& r)
{
    const auto idx = static_cast<size_t>(FormatItem::Separator);
    struct Score
    {
        // coverage is the share of the considered lines that lie in steady runs; meanFields is the
        // average field count over those same lines.
        char separator;
        double coverage = 0;
        double meanFields = 0;
    };
    std::vector<Score> scores;
    // Only lines that some candidate splits tell anything: a line of one field under every
    // separator (a header in the column layout, the file's mark) fits them all alike.
    std::size_t considered = 0;
    for (const SampleLine& l : lines)
        if (!l.bracket && !trimmed(l.text).empty()
            && std::any_of(std::begin(kSeparators), std::end(kSeparators),
                           [&](char sep) { return rawFieldCount(l.text, sep) > 1; }))
            ++considered;
    if (considered == 0) {
        r.why[idx] = QStringLiteral("żaden ze znaków \";\", tabulator, \",\", \"|\" nie dzieli wierszy na pola");
        return;
    }
    for (const char sep : kSeparators) {
        // Runs of neighbouring lines with the same field count; a marker line ends a run.
        std::size_t covered = 0;
        double fieldsSum = 0;
        int runCount = -1;
        std::size_t runLength = 0;
        const auto closeRun = [&] {
            // A run counts when it has at least two fields and two lines, since a single line
            // proves no steady shape. Every line counted here is also among the considered ones,
            // so coverage stays at or below 1.
            if (runCount >= 2 && runLength >= 2) {
                covered += runLength;
                fieldsSum += static_cast<double>(runCount) * static_cast<double>(runLength);
            }
            runCount = -1;
            runLength = 0;
        };
        for (const SampleLine& l : lines) {
            // Skipped without closing the run, so blank lines between records do not break it.
            if (trimmed(l.text).empty())
                continue;
            if (l.bracket) {
                closeRun();
                continue;
            }
            const int c = rawFieldCount(l.text, sep);
            if (c != runCount) {
                closeRun();
                runCount = c;
            }
            ++runLength;
        }
        // The last run has no following line to close it.
        closeRun();
        Score s{sep};
        s.coverage = static_cast<double>(covered) / static_cast<double>(considered);
        s.meanFields = covered ? fieldsSum / static_cast<double>(covered) : 0;
        scores.push_back(s);
    }
    // The widest coverage wins; among those close to it, the one that gives more fields (a decimal
    // comma also splits every amount into the same number of pieces).
    const double top = std::max_element(scores.begin(), scores.end(), [](const Score& a, const Score& b) {
                           return a.coverage < b.coverage;
                       })->coverage;
    if (top < 0.2) {
        r.why[idx] = QStringLiteral("żaden znak nie dzieli wierszy na stałą liczbę pól");
        return;
    }
    // For lines like "A;B;1,50" both ';' and ',' cover everything, with 3 and 2 fields, so ';' is
    // taken.
    const Score* best = nullptr;
    for (const Score& s : scores)
        if (s.coverage >= top - 0.1 && (!best || s.meanFields > best->meanFields))
            best = &s;
    double second = 0;
    for (const Score& s : scores)
        if (&s != best && s.coverage >= top - 0.1)
            second = std::max(second, s.coverage * s.meanFields / std::max(1.0, best->meanFields));
    r.separator = best->separator;
    // A rival with similar coverage takes away up to half of its relative strength. In the example
    // of 3 against 2 fields the result is 1 - 0.5 * 2/3, about 0.67. The lower limit keeps a
    // separator that was chosen from having zero certainty.
    r.certainty[idx] = std::clamp(best->coverage - 0.5 * second, 0.05, 1.0);
}

void recogniseQuote(const std::vector<SampleLine>& lines, ImportRecognition& r)
{
    const auto idx = static_cast<size_t>(FormatItem::Quote);
    std::size_t dq = 0, sq = 0;
    // With no separator recognised, NUL stands in and a line of ordinary text is treated as one
    // piece.
    const char sep = r.separator.value_or('\0');
    for (const SampleLine& l : lines) {
        if (l.bracket)
            continue;
        // Raw pieces between separators (single quotes never group, so a plain split will do).
        std::size_t start = 0;
        const Bytes t = l.text;
        // The loop runs one position past the end so that the last piece is closed by the same
        // code as the others.
        for (std::size_t i = 0; i <= t.size(); ++i) {
            if (i < t.size() && t[i] != sep)
                continue;
            const Bytes f = trimmed(t.substr(start, i - start));
            // A closing double quote is not required, because this plain split also cuts inside
            // quoted fields: "a;b" in quotes falls into two pieces, and the first must still
            // count. Single quotes do need both ends, which keeps a leading apostrophe from
            // counting.
            if (f.size() >= 2 && f.front() == '"')
                ++dq;
            else if (f.size() >= 2 && f.front() == '\'' && f.back() == '\'')
                ++sq;
            start = i + 1;
        }
    }
    if (dq == 0 && sq == 0) {
        r.why[idx] = QStringLiteral("żadne pole nie jest ujęte w cudzysłów");
        return;
    }
    r.quote = dq >= sq ? '"' : '\'';
    const double best = static_cast<double>(std::max(dq, sq)), all = static_cast<double>(dq + sq);
    // Fewer than three quoted fields are weak evidence, and a mix of both kinds lowers the result
    // further: three double against one single give 1 * 3/4 = 0.75.
    r.certainty[idx] = std::min(1.0, best / 3.0) * best / all;
}

// ---- numbers and dates ----

// Whether a field reads as a number with this decimal sign: an optional sign, digits (grouped by
// threes with a blank, a non-breaking space or the other sign), then the decimal sign and digits.
bool readsAsNumber(Bytes f, char decimal)
{
    // The sign that is not the decimal one may group thousands. "1.234,56" thus reads with a
    // decimal comma but not with a point, while "1,234" reads both ways, as a fraction and as a
    // grouped whole number.
    const char other = decimal == ',' ? '.' : ',';
    std::size_t i = 0;
    if (i < f.size() && (f[i] == '-' || f[i] == '+'))
        ++i;
    const std::size_t start = i;
    while (i < f.size() && isDigit(f[i]))
        ++i;
    const std::size_t first = i - start;
    if (first == 0)
        return false;
    // Groups of three after a grouping mark; the first group then has at most three digits.
    bool grouped = false;
    while (i < f.size()) {
        std::size_t mark = 0;
        if (f[i] == ' ' || f[i] == other || static_cast<unsigned char>(f[i]) == 0xA0)
            mark = 1;
        else if (f.substr(i, 2) == "\xC2\xA0")
            mark = 2;
        if (mark == 0)
            break;
        // Checks that three more bytes exist before they are read; a mark without a full group
        // after it fails the field.
        if (i + mark + 3 > f.size())
            return false;
        for (std::size_t k = 0; k < 3; ++k)
            if (!isDigit(f[i + mark + k]))
                return false;
        i += mark + 3;
        // A fourth digit means this was no group of three, as in "1 2345".
        if (i < f.size() && isDigit(f[i]))
            return false;
        grouped = true;
    }
    // Refuses "1234 567": with grouping in use, the first group would have been split as well.
    if (grouped && first > 3)
        return false;
    if (i < f.size() && f[i] == decimal) {
        ++i;
        const std::size_t digits = i;
        while (i < f.size() && isDigit(f[i]))
            ++i;
        // A decimal sign with no digits after it, as in "12,", is not accepted.
        if (i == digits)
            return false;
    }
    return i == f.size();
}

// The year limits keep many ordinary numbers of eight digits from passing as dates.
bool isDateOf(int y, int m, int d) { return y >= 1900 && y <= 2100 && QDate::isValid(y, m, d); }

int number(Bytes f, std::size_t pos, std::size_t len)
{
    int v = 0;
    for (std::size_t k = 0; k < len; ++k) {
        // -1 needs no check by the callers: isDateOf refuses it as a year, a month or a day. The
        // position and length must lie within the field, as they are not checked here.
        if (!isDigit(f[pos + k]))
            return -1;
        v = v * 10 + (f[pos + k] - '0');
    }
    return v;
}

bool isSeparatorChar(char c) { return !isDigit(c) && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')); }

// The date format a field is written in (the item of "Format daty :"), or -1 for no date.
int dateFormatOf(Bytes f)
{
    // A date of ten characters may be followed by more text, such as a time, as long as the next
    // character is no digit. "2024-03-05 10:15" is still recognised as item 1.
    const auto endsAt = [&](std::size_t n) { return f.size() == n || (f.size() > n && !isDigit(f[n])); };
    if (f.size() >= 10 && endsAt(10)) {
        if (isSeparatorChar(f[2]) && isSeparatorChar(f[5]) && f[2] == f[5]
            && isDateOf(number(f, 6, 4), number(f, 3, 2), number(f, 0, 2)))
            return 0;
        if (isSeparatorChar(f[4]) && isSeparatorChar(f[7]) && f[4] == f[7]
            && isDateOf(number(f, 0, 4), number(f, 5, 2), number(f, 8, 2)))
            return 1;
    }
    // Both orders are tried on eight digits. "31122023" is item 2, because 3112 is out of range as
    // a year; "20230415" is item 3, because 0415 is.
    if (f.size() == 8) {
        const bool dmy = isDateOf(number(f, 4, 4), number(f, 2, 2), number(f, 0, 2));
        const bool ymd = isDateOf(number(f, 0, 4), number(f, 4, 2), number(f, 6, 2));
        if (dmy != ymd)
            return dmy ? 2 : 3;
    }
    return -1;
}

void recogniseValues(const std::vector<SampleLine>& lines, ImportRecognition& r)
{
    std::size_t comma = 0, point = 0;
    std::array<std::size_t, 4> dates{};
    const char sep = r.separator.value_or('\0');
    for (const SampleLine& l : lines) {
        if (l.bracket)
            continue;
        for (const std::string& field : fieldsOf(l.text, sep)) {
            const Bytes f = field;
            if (f.empty())
                continue;
            // Dates are sorted out first, so that their points, as in "31.12.2023", do not enter
            // the count of decimal signs.
            if (const int d = dateFormatOf(f); d >= 0) {
                ++dates[static_cast<size_t>(d)];
                continue;
            }
            if (f.find_first_of(",.") == Bytes::npos)
                continue;
            // A field that reads both ways, like "1,234", votes for neither sign; counting it
            // would favour one of them by accident.
            const bool c = readsAsNumber(f, ','), p = readsAsNumber(f, '.');
            if (c && !p)
                ++comma;
            else if (p && !c)
                ++point;
        }
    }
    const auto decIdx = static_cast<size_t>(FormatItem::Decimal);
    if (comma + point == 0) {
        r.why[decIdx] = QStringLiteral("brak liczb z częścią dziesiętną");
    } else {
        const std::size_t best = std::max(comma, point);
        r.decimal = comma >= point ? ',' : '.';
        // Needs five clear votes for full strength and loses by each contrary one: 4 commas
        // against 1 point give 0.8 * 0.8 = 0.64. An equal count goes to the comma.
        r.certainty[decIdx] = std::min(1.0, static_cast<double>(best) / 5.0) * static_cast<double>(best)
                              / static_cast<double>(comma + point);
    }
    const auto dateIdx = static_cast<size_t>(FormatItem::DateFormat);
    std::size_t total = 0, best = 0;
    int bestItem = -1;
    for (int i = 0; i < 4; ++i) {
        total += dates[static_cast<size_t>(i)];
        // On equal counts the earlier format is kept, so dates with separators win over dates of
        // bare digits.
        if (dates[static_cast<size_t>(i)] > best) {
            best = dates[static_cast<size_t>(i)];
            bestItem = i;
        }
    }
    if (total == 0) {
        r.why[dateIdx] = QStringLiteral("brak pól, które czytają się jako data");
        return;
    }
    r.dateFormat = bestItem;
    // Eight digits alone may as well be a number: such dates are weaker evidence.
    const double weight = bestItem >= 2 ? 0.8 : 1.0;
    r.certainty[dateIdx] =
        weight * std::min(1.0, static_cast<double>(best) / 3.0) * static_cast<double>(best) / static_cast<double>(total);
}

// ---- blocks ----

enum class Kind { Empty, Number, Date, Text };

Kind kindOf(Bytes f)
{
    if (f.empty())
        return Kind::Empty;
    // Asked before the number test, since a date such as "20230415" would also read as a number.
    if (dateFormatOf(f) >= 0)
        return Kind::Date;
    if (readsAsNumber(f, ',') || readsAsNumber(f, '.'))
        return Kind::Number;
    return Kind::Text;
}

// A first line of names: text where the lines below hold numbers or dates, and no number or date
// of its own.
void recogniseHeaderRow(RecognisedBlock& b, char separator)
{
    std::vector<std::vector<std::string>> rows;
    for (const QByteArray& line : b.head) {
        if (trimmed(Bytes(line.constData(), static_cast<std::size_t>(line.size()))).empty())
            continue;
        rows.push_back(fieldsOf(Bytes(line.constData(), static_cast<std::size_t>(line.size())), separator));
        // Stops at 21 filled rows: the possible header and up to 20 rows below it.
        if (rows.size() > 20)
            break;
    }
    // With fewer than two filled rows there is nothing to compare, and the block's header fields
    // keep their values.
    if (rows.size() < 2)
        return;
    const std::vector<std::string>& first = rows.front();
    int typedBelow = 0, typedInFirst = 0;
    for (std::size_t c = 0; c < first.size(); ++c) {
        const Kind k = kindOf(first[c]);
        if (k == Kind::Number || k == Kind::Date) {
            ++typedInFirst;
            continue;
        }
        std::size_t typed = 0, filled = 0;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            // Rows may be shorter than the first one, because trailing empty fields are not kept.
            if (c >= rows[i].size())
                continue;
            const Kind below = kindOf(rows[i][c]);
            if (below == Kind::Empty)
                continue;
            ++filled;
            if (below == Kind::Number || below == Kind::Date)
                ++typed;
        }
        // More than half of the filled cells below must be numbers or dates: 3 of 5 is enough, 2
        // of 4 is not. Empty cells do not weigh either way.
        if (k == Kind::Text && filled > 0 && typed * 2 > filled)
            ++typedBelow;
    }
    // One number or date in the first line outweighs any number of text cells above typed columns.
    // One such sign gives a certainty of 0.8, two or more give 1.
    if (typedInFirst > 0) {
        b.headerRow = false;
        b.headerCertainty = std::min(1.0, 0.6 + 0.2 * typedInFirst);
    } else if (typedBelow > 0) {
        b.headerRow = true;
        b.headerCertainty = std::min(1.0, 0.6 + 0.2 * typedBelow);
    }
}

// The marker pass over the whole file: a field count per line, the marker candidates and the
// first lines after each of them.
class BlockScanner
{
public:
    // Call top() and line() for every line in file order, then end(), then finish(). The index
    // passed to line() must start at 0 and rise by one, because finish() looks up the field counts
    // by it.
    explicit BlockScanner(char separator) : m_separator(separator) {}

    void line(qsizetype index, Bytes text)
    {
        // Capped to fit the 16 bits kept for each line, so a longer line does not wrap round to a
        // small count.
        const int count = std::min(rawFieldCount(text, m_separator), 0xFFFF);
        m_counts.push_back(static_cast<std::uint16_t>(count));
        if (count > 0) {
            // Blank lines neither mark nor break anything.
            if (m_pending >= 0)
                decide(count);
            if (isBracketLine(text)) {
                addCandidate(index, text, true);
                ++m_brackets;
                m_prevCount = count;
                m_pending = -1;
            } else {
                // Whether this line is a marker depends on the next filled line, so it waits. Its
                // text is copied because the view does not outlive the reader's next call.
                m_pending = index;
                m_pendingCount = count;
                m_pendingText.assign(text.substr(0, 4096));
            }
        }
        // Only the candidates of the last few lines still collect: the scan stays linear.
        const auto kept = std::min<std::size_t>(text.size(), static_cast<std::size_t>(RecognisedBlock::kHeadBytes));
        for (std::size_t k = m_open; k < m_candidates.size(); ++k) {
            Candidate& c = m_candidates[k];
            // The test on the index keeps a bracket marker, added a moment ago in this same call,
            // out of its own head.
            if (c.line != index && c.head.size() < static_cast<std::size_t>(RecognisedBlock::kHeadLines))
                c.head.emplace_back(text.data(), static_cast<qsizetype>(kept));
        }
        while (m_open < m_candidates.size()
               && m_candidates[m_open].head.size() >= static_cast<std::size_t>(RecognisedBlock::kHeadLines))
            ++m_open;
    }

    std::vector<RecognisedBlock> finish(qsizetype lineCount, const ImportRecognition& r)
    {
        // Markers told by the field count alone only count in a file without "[...]" markers.
        std::vector<const Candidate*> markers;
        for (const Candidate& c : m_candidates)
            if (c.bracket || m_brackets == 0)
                markers.push_back(&c);
        std::vector<RecognisedBlock> blocks;
        const auto makeBlock = [&](const Candidate* c, qsizetype first, qsizetype end, std::vector<QByteArray> head) {
            RecognisedBlock b;
            if (c) {
                b.markerLine = c->line;
                // Decoded with the code page already stored in r, so the code page must be settled
                // before this call.
                b.marker = r.text(QByteArrayView(c->text.data(), static_cast<qsizetype>(c->text.size())));
            }
            b.firstLine = first;
            b.lineCount = end - first;
            std::map<int, qsizetype> counts;
            qsizetype filled = 0;
            for (qsizetype i = first; i < end; ++i)
                if (const int n = m_counts[static_cast<size_t>(i)]; n > 0) {
                    ++counts[n];
                    ++filled;
                }
            // A marker followed by nothing but blank lines produces no block.
            if (filled == 0)
                return;
            // Takes the most frequent field count of the block, so a few odd lines do not matter.
            // Among equally frequent counts the smallest wins, as the map is walked in rising
            // order.
            b.fields = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& x) {
                           return a.second < x.second;
                       })->first;
            b.head = std::move(head);
            recogniseHeaderRow(b, m_separator);
            blocks.push_back(std::move(b));
        };
        const qsizetype firstMarker = markers.empty() ? lineCount : markers.front()->line;
        qsizetype topLines = 0;
        for (qsizetype i = 0; i < firstMarker; ++i)
            topLines += m_counts[static_cast<size_t>(i)] > 0 ? 1 : 0;
        // One line at the top before the first marker is the file's mark, not a block.
        if (markers.empty() || topLines >= 2) {
            std::vector<QByteArray> head;
            // A marker may come before the kept lines run out, so the head stops at it.
            for (qsizetype i = 0; i < firstMarker && i < static_cast<qsizetype>(m_top.size()); ++i)
                head.push_back(m_top[static_cast<size_t>(i)]);
            makeBlock(nullptr, 0, firstMarker, std::move(head));
        }
        for (std::size_t k = 0; k < markers.size(); ++k) {
            const qsizetype end = k + 1 < markers.size() ? markers[k + 1]->line : lineCount;
            std::vector<QByteArray> head = markers[k]->head;
            const auto keep = static_cast<std::size_t>(std::max<qsizetype>(0, end - markers[k]->line - 1));
            if (head.size() > keep)
                head.resize(keep);
            makeBlock(markers[k], markers[k]->line + 1, end, std::move(head));
        }
        return blocks;
    }

    /// Keeps the first lines of the file for a block at the top.
    void top(Bytes text)
    {
        if (m_top.size() < static_cast<std::size_t>(RecognisedBlock::kHeadLines))
            m_top.emplace_back(text.data(), static_cast<qsizetype>(std::min<std::size_t>(
                                                 text.size(), static_cast<std::size_t>(RecognisedBlock::kHeadBytes))));
    }

    void end()
    {
        // The last filled line has no follower. Passing -1 makes the test for a longer next line
        // fail, so it is never taken as a marker.
        if (m_pending >= 0)
            decide(-1);
    }

private:
    struct Candidate
    {
        qsizetype line;
        std::string text;
        bool bracket;
        std::vector<QByteArray> head;
    };

    // A line unlike both neighbours, shorter than the lines that follow it, between blocks of
    // different shapes: it names the block below.
    void decide(int nextCount)
    {
        const int c = m_pendingCount;
        // Field counts of 8, 1, 5 make the middle line a marker. With 5, 1, 5 it is none, since
        // the same shape goes on after it. The first filled line has no neighbour above (-1), so 1
        // followed by 5 is enough there.
        const bool marker = c != m_prevCount && nextCount > c && (m_prevCount < 0 || m_prevCount != nextCount);
        if (marker && m_candidates.size() < kMaxCandidates)
            addCandidate(m_pending, m_pendingText, false);
        m_prevCount = c;
        m_pending = -1;
    }

    void addCandidate(qsizetype index, Bytes text, bool bracket)
    {
        // Past the limit further markers are ignored, and their lines fall to the last block that
        // was kept.
        if (m_candidates.size() >= kMaxCandidates)
            return;
        m_candidates.push_back(Candidate{index, std::string(text.substr(0, 4096)), bracket, {}});
    }

    static constexpr std::size_t kMaxCandidates = 10000;
    char m_separator;
    // One count per line of the file, 0 for an empty line; two bytes each keep the cost low for
    // large files.
    std::vector<std::uint16_t> m_counts;
    std::vector<Candidate> m_candidates;
    // First candidate whose head is still filling. Earlier candidates start collecting no later
    // than later ones, so those before this index are full.
    std::size_t m_open = 0;
    std::vector<QByteArray> m_top;
    // As soon as this is above zero, finish() drops the candidates found by field count alone.
    std::size_t m_brackets = 0;
    // Field count of the filled line before the waiting one; -1 while there is none.
    int m_prevCount = -1;
    qsizetype m_pending = -1;
    int m_pendingCount = 0;
    std::string m_pendingText;
};

} // namespace

bool ImportRecognition::recognised(FormatItem item) const
{
    switch (item) {
    case FormatItem::Encoding:
        return codePage.has_value();
    case FormatItem::Separator:
        return separator.has_value();
    case FormatItem::Quote:
        return quote.has_value();
    case FormatItem::Decimal:
        return decimal.has_value();
    case FormatItem::DateFormat:
        return dateFormat.has_value();
    }
    return false;
}

QStringList ImportRecognition::unrecognised() const
{
    QStringList out;
    // Each recogniser that leaves its item unset also writes the reason into why, so the text
    // after the colon is filled once recognition has run.
    for (const FormatItem item : kFormatItems)
        if (!recognised(item))
            out << formatItemName(item) + QStringLiteral(": ") + why[static_cast<size_t>(item)];
    return out;
}

// An undecided code page falls back to item 0, Windows-1250.
QString ImportRecognition::text(QByteArrayView line) const { return decodeImportLine(line, codePage.value_or(0)); }

QString formatItemName(FormatItem item)
{
    switch (item) {
    case FormatItem::Encoding:
        return QStringLiteral("strona kodowa");
    case FormatItem::Separator:
        return QStringLiteral("separator pola");
    case FormatItem::Quote:
        return QStringLiteral("cudzysłów");
    case FormatItem::Decimal:
        return QStringLiteral("separator dziesiętny");
    case FormatItem::DateFormat:
        return QStringLiteral("format daty");
    }
    return {};
}

QString codePageName(int item)
{
    // The same item numbers are used by ImportRecognition::codePage, decodeImportLine and
    // readBlockLines, and must stay in step with them.
    switch (item) {
    case 0:
        return QStringLiteral("windows-1250");
    case 1:
        return QStringLiteral("utf-8");
    case 2:
        return QStringLiteral("ibm852");
    default:
        return {};
    }
}

int separatorItem(char separator)
{
    // These numbers are setting items and differ from the order in kSeparators, so an index into
    // that array cannot be used here.
    switch (separator) {
    case '\t':
        return 0;
    case '|':
        return 1;
    case ';':
        return 2;
    case ',':
        return 3;
    default:
        return -1;
    }
}

int decimalItem(char decimal) { return decimal == ',' ? 0 : 1; }

QString dateFormatText(int item)
{
    // The order must match the values returned by dateFormatOf, which are stored in dateFormat.
    static const char* const texts[] = {"DD-MM-RRRR", "RRRR-MM-DD", "DDMMRRRR", "RRRRMMDD"};
    return item >= 0 && item < 4 ? QString::fromLatin1(texts[item]) : QString();
}

QString decodeImportLine(QByteArrayView bytes, int codePage)
{
    switch (codePage) {
    case 1:
        return QString::fromUtf8(bytes);
    case 2:
        return decodeText(bytes.toByteArray(), TextEncoding::Ibm852);
    default:
        return cp1250::decode(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    }
}

ImportRecognition recogniseImport(QIODevice& device, const QString& fileName)
{
    ImportRecognition r;
    // Reading starts at the device's current position and moves forward only, so a source that
    // cannot seek works too. A read error during the later pass over the lines leaves as a
    // TabuloError.
    QByteArray head = device.read(kRecognitionSample);
    QBuffer converted;
    QIODevice* source = &device;
    const BomInfo bom = detectBom(head.left(4));
    if (bom.found && (bom.encoding == TextEncoding::Utf16LE || bom.encoding == TextEncoding::Utf16BE)) {
        // UTF-16 is no item of the settings; its text is looked at as UTF-8 bytes.
        QByteArray all = head + device.readAll();
        // The whole device is taken into memory here and replaced by a UTF-8 copy; from this point
        // the sample and the marker pass both read from that buffer.
        converted.setData(decodeText(all.mid(bom.length), bom.encoding).toUtf8());
        converted.open(QIODevice::ReadOnly);
        source = &converted;
        head = converted.read(kRecognitionSample);
    } else if (bom.found && bom.encoding == TextEncoding::Utf8) {
        r.bomLength = bom.length;
    }
    // A file of exactly the sample's size also counts as cut, which costs at most its last line in
    // the sample.
    const bool cut = head.size() >= kRecognitionSample;
    const Bytes sample(head.constData() + r.bomLength, static_cast<std::size_t>(head.size() - r.bomLength));

    // The format, from the sample's whole lines.
    {
        std::vector<SampleLine> lines;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= sample.size(); ++i) {
            const bool end = i == sample.size();
            if (!end && sample[i] != '\n' && sample[i] != '\r')
                continue;
            // Half a line would give a false field count. It is kept when it is the sole line, as
            // there is then nothing else to judge by.
            if (end && cut && !lines.empty())
                break; // a line cut by the sample's end
            const Bytes text = sample.substr(start, i - start);
            lines.push_back(SampleLine{text, isBracketLine(text)});
            if (!end && sample[i] == '\r' && i + 1 < sample.size() && sample[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        recogniseCodePage(sample, cut, r);
        // A mark was found but no UTF-8 length was stored. The page just recognised belongs to the
        // converted copy and not to the file, so it is withdrawn and replaced by a reason.
        if (bom.found && !r.bomLength) {
            r.codePage.reset();
            r.certainty[static_cast<size_t>(FormatItem::Encoding)] = 0;
            r.why[static_cast<size_t>(FormatItem::Encoding)] =
                QStringLiteral("plik jest zapisany w UTF-16, którego nie ma wśród stron kodowych ustawień");
        }
        recogniseSeparator(lines, r);
        recogniseQuote(lines, r);
        recogniseValues(lines, r);
    }

    // The markers, from the whole file.
    BlockScanner scanner(r.separator.value_or('\0'));
    // The sample is handed over without its mark, and the reader goes on in the source where the
    // sample ended, so no byte is read twice or skipped.
    LineReader reader(*source, head.mid(r.bomLength), fileName);
    Bytes line;
    qsizetype index = 0;
    while (reader.next(line)) {
        scanner.top(line);
        scanner.line(index, line);
        ++index;
    }
    // Must come before finish(), as the last filled line is still waiting for its verdict.
    scanner.end();
    r.lineCount = index;
    r.blocks = scanner.finish(index, r);
    return r;
}

std::vector<MappingTable> blockTables(const DocumentSpec& doc)
{
    // The header table comes first, followed by the sections in the document's order.
    std::vector<MappingTable> out{MappingTable::NAG};
    for (const SectionSpec& s : doc.sections)
        out.push_back(s.mapping);
    return out;
}

BlockLines readBlockLines(const Workspace& ws, MappingTable t, const QString& fileName, int maxLines)
{
    BlockLines out;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        out.problem = QStringLiteral("Nie można otworzyć pliku \"%1\". %2").arg(fileName, file.errorString());
        return out;
    }
    const int item = ws.choice(Setting::Encoding);
    // These bytes are passed on to the reader as its start, so the file need not be rewound after
    // the look for a mark.
    QByteArray head = file.read(4);
    const BomInfo bom = detectBom(head);
    // A setting outside the known items is read as Windows-1250 unless the file has a UTF-8 mark.
    // An explicit choice of item 0 or 2 wins over the mark, whose bytes then stay in the first
    // line.
    int codePage = item >= 0 && item <= 2 ? item : 0;
    if (item != 0 && item != 2 && bom.found && bom.encoding == TextEncoding::Utf8) {
        codePage = 1;
        head.remove(0, bom.length);
    }
    const bool common = ws.blockChecked(t, BlockSetting::CommonFile);
    const bool columns = t == MappingTable::NAG && ws.blockChecked(t, BlockSetting::Columns);
    const QString start = ws.blockText(t, BlockSetting::Start), end = ws.blockText(t, BlockSetting::End);
    // The start marker is put into the file's code page once, so that it can be compared with raw
    // lines. startBytes is a view of this array and depends on its staying alive.
    const QByteArray encodedStart = codePage == 1   ? start.toUtf8()
                                    : codePage == 2 ? encodeText(start, TextEncoding::Ibm852)
                                                    : cp1250::encode(start);
    const Bytes startBytes(encodedStart.constData(), static_cast<std::size_t>(encodedStart.size()));
    const QChar separator = SeparatorChar(ws);
    // A block with a file of its own begins at the first line; in the common file it begins after
    // its start marker.
    bool inBlock = !common;
    bool skip = !columns && ws.blockChecked(t, BlockSetting::FromSecondLine);
    QString joined;
    try {
        LineReader reader(file, head, fileName);
        Bytes bytes;
        for (qsizetype index = 0; reader.next(bytes); ++index) {
            // Lines before the block are compared as bytes: a block at the end of a large file is
            // found without decoding every line.
            if (!inBlock) {
                // An exact comparison: case and blanks around the marker count. The marker line
                // itself is not part of the block.
                inBlock = bytes == startBytes;
                continue;
            }
            const QString line = decodeImportLine(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                                  codePage);
            // The end marker is tested before the skipped first line, so a block that ends at once
            // stays empty. A header block outside the column layout ignores the end marker and
            // runs to maxLines or the end of the file.
            if (line == end && (t != MappingTable::NAG || columns))
                break;
            if (skip) {
                skip = false;
                continue;
            }
            if (out.firstLine < 0)
                out.firstLine = index;
            if (columns) {
                // In the column layout every line is one field of a single record. Lines A and B
                // become "A;B;" when the separator is a semicolon, and maxLines does not apply.
                joined += line + separator;
                continue;
            }
            out.lines << line;
            if (out.lines.size() >= maxLines)
                break;
        }
    } catch (const TabuloError& e) {
        // Lines collected before the failure stay in the result beside the problem text.
        out.problem = e.message();
        return out;
    }
    if (columns && out.firstLine >= 0)
        out.lines << joined;
    // A missing start marker is reported ahead of an empty block, since it would explain the lack
    // of lines.
    if (!inBlock)
        out.problem = QStringLiteral("Brak bloku \"%1\"").arg(start);
    else if (out.lines.isEmpty())
        out.problem = QStringLiteral("Blok nie zawiera wierszy danych");
    return out;
}

ImportRecognition recogniseImportFile(const QString& fileName)
{
    QFile file;
    // The name "-" reads standard input. A file that cannot be opened is thrown as an error here,
    // whereas readBlockLines returns it in its problem text.
    const bool opened = fileName == u"-" ? file.open(stdin, QIODevice::ReadOnly) : (file.setFileName(fileName),
                                                                                     file.open(QIODevice::ReadOnly));
    if (!opened)
        throw TabuloError(QStringLiteral("Nie można otworzyć pliku \"%1\". %2").arg(fileName, file.errorString()));
    return recogniseImport(file, fileName);
}

} // namespace tabulo
