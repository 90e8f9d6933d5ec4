// Writes the GBK look-up tables codepage.cpp includes, made by ICU's GB18030 converter at build
// time: every two-byte character decoded alone, and every character of the basic plane
// encoded alone. A program that converted titles and keys through the converter itself paid
// for opening it and for making the decoding table at every start.
//
// Usage: moyexuan-makegbktables OUTPUT
//
// The decoding table holds, by (lead - 0x81) * 191 + trail - 0x40 (lead 0x81-0xFE, trail
// 0x40-0xFE), the one UTF-16 unit the pair decodes to, or 0 where it decodes to anything else
// (an error, U+FFFD, a surrogate, NUL). The encoding table holds, by UTF-16 unit, the pair a
// character of the basic plane encodes to (lead * 256 + trail), or 0 where it encodes to other
// than two bytes (ASCII, a four-byte sequence) or cannot be encoded alone (a surrogate).

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/uversion.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int FirstLead = 0x81;
constexpr int LastByte = 0xFE;
constexpr int FirstTrail = 0x40;
constexpr int Trails = LastByte - FirstTrail + 1;
constexpr int Pairs = (LastByte - FirstLead + 1) * Trails;

struct ConverterCloser
{
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at the first byte or character it cannot convert, instead of putting
// a substitute in its place: a substitute would enter the tables as a character.
Converter OpenStopping()
{
    UErrorCode error = U_ZERO_ERROR;
    Converter converter(ucnv_open("GB18030", &error));
    if (U_FAILURE(error))
        return nullptr;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    return U_FAILURE(error) ? nullptr : std::move(converter);
}

std::array<unsigned, Pairs> DecodingTable(UConverter *converter)
{
    std::array<unsigned, Pairs> table{};
    for (int lead = FirstLead; lead <= LastByte; ++lead) {
        for (int trail = FirstTrail; trail <= LastByte; ++trail) {
            const char pair[2] = {char(lead), char(trail)};
            UChar out[4];
            UErrorCode error = U_ZERO_ERROR;
            ucnv_reset(converter);
            const int32_t length = ucnv_toUChars(converter, out, 4, pair, 2, &error);
            const UChar unit = out[0];
            const bool single = U_SUCCESS(error) && length == 1 && unit != 0 && unit != 0xFFFD
                                && (unit < 0xD800 || unit > 0xDFFF);
            table[size_t((lead - FirstLead) * Trails + trail - FirstTrail)] = single ? unit : 0;
        }
    }
    return table;
}

std::array<unsigned, 0x10000> EncodingTable(UConverter *converter)
{
    std::array<unsigned, 0x10000> table{};
    for (unsigned unit = 0x80; unit < 0x10000; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF)
            continue;
        const UChar character = UChar(unit);
        char out[8];
        UErrorCode error = U_ZERO_ERROR;
        ucnv_reset(converter);
        const int32_t length = ucnv_fromUChars(converter, out, sizeof out, &character, 1, &error);
        if (U_SUCCESS(error) && length == 2)
            table[unit] = unsigned(static_cast<unsigned char>(out[0])) << 8 | static_cast<unsigned char>(out[1]);
    }
    return table;
}

template <size_t N>
void WriteTable(std::FILE *file, const char *name, const std::array<unsigned, N> &table)
{
    std::fprintf(file, "constexpr std::array<char16_t, %zu> %s = {\n", N, name);
    for (size_t i = 0; i < N; ++i)
        std::fprintf(file, "%u,%s", table[i], i % 16 == 15 ? "\n" : "");
    std::fprintf(file, "};\n");
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const Converter converter = OpenStopping();
    if (!converter) {
        std::fprintf(stderr, "%s: ICU has no GB18030 converter\n", argv[0]);
        return 1;
    }
    const std::string output = argv[1];
    const std::string temporary = output + ".part";
    std::FILE *file = std::fopen(temporary.c_str(), "w");
    if (!file) {
        std::perror(temporary.c_str());
        return 1;
    }
    std::fprintf(file, "// Made by moyexuan-makegbktables from the GB18030 converter of ICU %s.\n", U_ICU_VERSION);
    WriteTable(file, "DecodedPairs", DecodingTable(converter.get()));
    WriteTable(file, "EncodedPairs", EncodingTable(converter.get()));
    const bool written = !std::ferror(file) & (std::fclose(file) == 0);
    if (!written || std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::perror(output.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
