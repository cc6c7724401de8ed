// The line parser: a line of Windows-1250 bytes split and read field by field in both of its
// forms (bytes and UTF-16), every typed reading included. The first byte picks the separator,
// the decimal separator, the date format and trimming.
#include "fuzzutil.h"

#include "core/codepage.h"
#include "core/error.h"
#include "import/sepparser2.h"

#include <string>
#include <vector>

using namespace tabulo;

namespace {

constexpr char kSeparators[] = {'\t', '|', ';', ','};

void readBytes(std::string_view line, std::uint8_t flags)
{
    const char separator = kSeparators[flags & 3];
    const char decimal = (flags & 4) ? '.' : ',';
    sep::DatePositions pos;
    sep::datePositions((flags >> 3) & 3, pos);
    const bool trimValues = (flags & 32) == 0;

    sep::Line<char> l;
    l.set(line, separator);
    std::string scratch;
    const int fields = std::min(l.fieldCount(), 64);
    for (int n = 0; n <= fields + 1; ++n) {
        bool isDefault = false;
        const sep::View<char> v = l.text(n, trimValues, isDefault);
        (void)l.raw(n);
        (void)sep::toQString(v);
        std::int32_t i = 0;
        (void)sep::toInt32(v, i);
        Amount d;
        (void)sep::readAmount(v, decimal, d, scratch);
        int part = 0;
        (void)sep::datePart(v, pos.year, 4, part);
        if (!sep::isDateMarker(v)) {
            try {
                (void)sep::toDate(sep::trim(v), pos);
            } catch (const TabuloError&) {
            }
        }
    }
}

void readText(const QString& line, std::uint8_t flags)
{
    tcsvParser p(line, QChar(kSeparators[flags & 3]), (flags & 4) ? u'.' : u',', (flags >> 3) & 3, (flags & 32) == 0);
    p.DefValue = line.left(8);
    p.SetDateFormat((flags >> 6) & 3);
    const int fields = std::min(p.FieldCount(), 64);
    for (int n = -1; n <= fields + 1; ++n) {
        (void)p.AsString(n, QStringLiteral("x"));
        (void)p.AsInteger(n, -7);
        (void)p.AsFloat(n, Amount::fromCents(-750));
        (void)p.rawField(n);
        try {
            (void)p.AsDate(n);
        } catch (const TabuloError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietQt();
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
    readBytes(line, flags);
    readText(cp1250::decode(line), flags);
    // The same bytes read as UTF-8 reach the UTF-16 form with characters beyond one byte.
    readText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())), flags);
    return 0;
}
