#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace tabulo {

/// Windows-1250, the code page of the settings file, the ledger's text fields and ".ccv" files.
/// The tables are built once from Qt's own codec; conversion itself is a table lookup per character.
namespace cp1250 {

/// The byte a character becomes; '?' for a character the code page lacks.
[[nodiscard]] char encodeChar(char16_t c) noexcept;
/// The character a byte stands for.
[[nodiscard]] char16_t decodeChar(unsigned char b) noexcept;
/// Text to Windows-1250 bytes.
[[nodiscard]] QByteArray encode(QStringView text);
/// Appends the Windows-1250 bytes of text to out.
void encodeAppend(QStringView text, std::string& out);
/// Writes the text's Windows-1250 bytes (text.size() of them) to out.
void encodeTo(QStringView text, char* out);
/// Windows-1250 bytes to text.
[[nodiscard]] QString decode(std::string_view bytes);
/// Appends the UTF-8 form of Windows-1250 bytes to out (used by the XML writer).
void appendUtf8(std::string_view bytes, std::string& out);
/// The Windows-1250 bytes of UTF-8 text into out, one byte per UTF-16 unit (as the ledger counts
/// characters). Returns how many characters the code page has no place for: each becomes '?'
/// ("??" beyond U+FFFF), as does a byte that is no UTF-8.
size_t fromUtf8(std::string_view utf8, std::string& out);
/// The length of the UTF-8 form of Windows-1250 bytes.
[[nodiscard]] size_t utf8Length(std::string_view bytes) noexcept;
/// Writes the UTF-8 form of Windows-1250 bytes (utf8Length of them) to out.
void toUtf8(std::string_view bytes, char* out) noexcept;

/// The bytes without the blanks and control codes (bytes up to 32) at either end.
[[nodiscard]] inline std::string_view trimmed(std::string_view bytes)
{
    while (!bytes.empty() && static_cast<unsigned char>(bytes.front()) <= ' ')
        bytes.remove_prefix(1);
    while (!bytes.empty() && static_cast<unsigned char>(bytes.back()) <= ' ')
        bytes.remove_suffix(1);
    return bytes;
}

} // namespace cp1250

/// DOS Latin 2 (code page 852), which old DOS bookkeeping programs still write.
namespace cp852 {

/// Code page 852 bytes to text.
[[nodiscard]] QString decode(std::string_view bytes);
/// Text to code page 852 bytes; '?' for a character the code page lacks.
[[nodiscard]] QByteArray encode(QStringView text);
/// Turns code page 852 bytes into the Windows-1250 bytes of the same text, in place; false (and
/// nothing changed) when a character has no place in Windows-1250.
bool to1250(QByteArray& bytes);

} // namespace cp852

/// UTF-8 text held as bytes: the ledger's text cells of documents that keep every character.
namespace utf8 {

/// Characters (code points) of valid UTF-8: the bytes that start one.
[[nodiscard]] size_t characters(std::string_view bytes) noexcept;
/// The bytes of the first max characters of valid UTF-8, never more than maxBytes and never
/// inside a character; chars gets the number of characters of the whole text.
[[nodiscard]] size_t cut(std::string_view bytes, size_t max, size_t maxBytes, size_t& chars) noexcept;
/// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
[[nodiscard]] bool valid(std::string_view bytes) noexcept;
/// bytes with each ill-formed sequence replaced by U+FFFD, into out.
void repair(std::string_view bytes, std::string& out);
/// Characters (code points) of UTF-16 text: a surrogate pair counts once.
[[nodiscard]] qsizetype characters(QStringView text) noexcept;
/// The UTF-16 units of the first max characters of text (a surrogate pair is never split).
[[nodiscard]] qsizetype unitsOf(QStringView text, qsizetype max) noexcept;
/// The length of the UTF-8 form of UTF-16 text (a lone surrogate becomes U+FFFD).
[[nodiscard]] size_t length(QStringView text) noexcept;
/// Writes the UTF-8 form of text (length(text) bytes) to out.
void encodeTo(QStringView text, char* out) noexcept;

} // namespace utf8

/// Encodings a text file may be read in.
enum class TextEncoding { Windows1250, Utf8, Utf16LE, Utf16BE, Ibm852 };

/// The encoding announced by a byte-order mark at the start of data, and the mark's length.
struct BomInfo
{
    bool found = false;
    TextEncoding encoding = TextEncoding::Windows1250;
    int length = 0;
};
[[nodiscard]] BomInfo detectBom(const QByteArray& data);

/// Decodes bytes in the given encoding (no byte-order mark expected in data).
[[nodiscard]] QString decodeText(const QByteArray& data, TextEncoding encoding);
/// Encodes text in the given encoding, without a byte-order mark.
[[nodiscard]] QByteArray encodeText(QStringView text, TextEncoding encoding);
/// The byte-order mark of an encoding (empty for the single-byte code pages).
[[nodiscard]] QByteArray bomFor(TextEncoding encoding);

} // namespace tabulo
