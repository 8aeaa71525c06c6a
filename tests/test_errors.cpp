/*
 * Tests the program's table of error codes and their messages, the lookup that turns a code into
 * its Windows-1250 text, the error box that shows the text of the global last code, and the
 * mapping from register status bytes to error codes. Expected texts are written once in UTF-8 in
 * kMessages and compared with the program's bytes through the C library's iconv converter, so the
 * program's own converter plays no part in building them. The last code is shared global state, so
 * the box test puts it back to zero when it ends.
 */
#include <gtest/gtest.h>

#include <iconv.h>
#include <set>

#include "link/errors.h"
#include "ground/register_status.h"
#include "support/scripted_modal.h"

TEST(ErrorTexts, TableHoldsExactlyTheCodesWithTexts)
{
    std::set<int> codes;
    // The set drops duplicates, so reaching 53 also proves that no code appears twice in the
    // table.
    for (const auto& e : ErrorTexts) codes.insert(e.code);
    // 53 is 25 (codes 1 to 25) plus 14 (101 to 115 without 106) plus 12 (200 to 211) plus 2 (228
    // and 229).
    EXPECT_EQ(codes.size(), 53u);
    // Every byte value is tried, so any code outside the listed ranges must be absent from the
    // table and give an empty text.
    for (int c = 0; c < 256; ++c) {
        bool expected = (c >= 1 && c <= 25) || (c >= 101 && c <= 115 && c != 106) || (c >= 200 && c <= 211) ||
                        c == 228 || c == 229;
        EXPECT_EQ(codes.count(c) == 1, expected) << c;
        EXPECT_EQ(!ErrorTextFor(uint8_t(c)).empty(), expected) << c;
    }
}

namespace {

// Windows-1250 bytes of UTF-8 text, by the C library's converter rather than the program's own.
std::string Cp1250(const std::string& utf8)
{
    // EXPECT rather than ASSERT is used here and below because gtest's fatal assertions only
    // compile in functions that return void.
    iconv_t cd = ::iconv_open("WINDOWS-1250", "UTF-8");
    EXPECT_NE(cd, iconv_t(-1));
    // A Windows-1250 character is one byte and a UTF-8 character at least one, so the output never
    // needs more bytes than the input has.
    std::string out(utf8.size(), '\0');
    // iconv takes a non-const char** for its input, though it does not write through it.
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* to = out.data();
    EXPECT_NE(::iconv(cd, &in, &inLeft, &to, &outLeft), size_t(-1)) << utf8;
    ::iconv_close(cd);
    // outLeft counts the bytes iconv did not fill; dropping them leaves only the converted text.
    out.resize(out.size() - outLeft);
    return out;
}

// Adjacent string literals join at compile time, so each message followed by HINT gets this line
// after a '\r', as codes 7, 13, 14, 15, 16 and 22 do.
#define HINT "\rNaciśnij przycisk \"POŁĄCZENIE\" i ustaw ponownie parametry komunikacji"

// The status codes and their messages, line by line as the register link's status table gives
// them; "\r" separates the lines of a message.
const std::pair<int, const char*> kMessages[] = {
    {1, "Zastrzeżona nazwa pliku wejściowego."},
    {2, "Zastrzeżona nazwa pliku wejściowego."},
    {3, "Brak nazwy pliku wyjściowego."},
    {4, "Zastrzeżona nazwa pliku wyjściowego."},
    {5, "Jednakowe nazwy plików wejściowego i wyjściowego."},
    {6, "Nie można otworzyć pliku wejściowego."},
    {7, "Nie można otworzyć pliku konfiguracji." HINT},
    {8, "Nie można otworzyć pliku wyjściowego."},
    {9, "Nie można otworzyć pliku raportu."},
    {10, "Niekompletne dane w pliku wejściowym."},
    {11, "Niepoprawny format pliku wejściowego."},
    {12, "Niepoprawne dane w pliku wejściowym."},
    {13, "Niekompletne dane w pliku konfiguracji." HINT},
    {14, "Brak skojarzenia w pliku konfiguracji." HINT},
    {15, "Niepoprawne dane w pliku konfiguracji." HINT},
    {16, "Niepoprawny format pliku konfiguracji." HINT},
    {17, "Niemożliwy zapis do pliku wyjściowego."},
    {18, "Niemożliwy zapis do pliku raportu."},
    {19, "Numer kasy poza zakresem."},
    {20, "Wystąpił timeout nadawania.\rMożliwe przyczyny błędu: \r- kasa nie jest podłączona do komputera,\r"
         "- kasa nie jest włączona,\r- kasa jest podłączona do innego portu szeregowego\r"
         "  niż wybrany w programie druvel."},
    {21, "Wystąpił timeout odbierania. \rMożliwe przyczyny błędu: \r- kasa nie jest podłączona do komputera,\r"
         "- kasa nie jest włączona,\r- kasa jest podłączona do innego portu szeregowego\r"
         "  niż wybrany w programie druvel,\r- w kasie jest wybrana inna szybkość transmisji\r"
         "  niż w programie druvel."},
    {22, "Pod podanym skojarzeniem kasa o innym numerze." HINT},
    {23, "Niepoprawna odpowiedź z kasy."},
    {24, "Odpowiedź z kasy : NAK."},
    {25, "Rozkaz niedostepny w tej wersji programu kasy."},
    {101, "Pamięć została skasowana. Ustaw zegar programem serwisowym halvret.exe"},
    {102, "Błąd w nazwie towaru."},
    {103, "Błąd w stawce podatkowej towaru"},
    {104, "Brak miejsca na opakowanie."},
    {105, "Błędny numer towaru."},
    {107, "Brak miejsca na towary wiązane."},
    {108, "Za duży kod kreskowy."},
    {109, "Za duża cena."},
    {110, "Numer grupy towarowej poza zakresem."},
    {111, "Numer jednostki towarowej poza zakresem."},
    {112, "Błędna ilość miejsc po przecinku."},
    {113, "Błąd w informacji o blokadzie towaru."},
    {114, "Błąd w informacji o opakowaniu."},
    {115, "Numer płatności poza zakresem."},
    {200, "Nowa nazwa lub stawka dla towaru."},
    {201, "Nie wszystkie dane zostały przeczytane."},
    {202, "Pod podanym numerem towaru brak danych."},
    {203, "Numer kasjera poza zakresem."},
    {204, "Pod podanym numerem brak danych kasjera."},
    {205, "Kasjer ma otwartą zmianę."},
    {206, "W danych tekstowych wystąpił błędny kod."},
    {207, "Rabat poza zakresem."},
    {208, "Parametr poza zakresem."},
    {209, "Towar posiada niezerowe stany sprzedaży lub zwrotów."},
    {210, "Ilość wysuwów poza zakresem."},
    {211, "Należy ustawić opcję PROGRAM SERWISU Z PC."},
    {228, "Klawisz nie może być definiowany i odczytywany"},
    {229, "Brak miejsca na kwoty dla płatnosci z klawisza"},
};

}  // namespace

TEST(ErrorTexts, EveryCodeHasItsTextByteForByteInWindows1250)
{
    // With equal sizes each kMessages entry is paired with the table entry at the same index, so
    // the table must also keep this ascending order of codes.
    ASSERT_EQ(std::size(kMessages), std::size(ErrorTexts));
    for (size_t i = 0; i < std::size(kMessages); ++i) {
        auto [code, text] = kMessages[i];
        SCOPED_TRACE(code);
        EXPECT_EQ(ErrorTexts[i].code, code);
        EXPECT_EQ(ErrorTextFor(uint8_t(code)), Cp1250(text));
    }
    // A few letters by their bytes: ą 0xB9, ł 0xB3, ż 0xBF, ę 0xEA, ó 0xF3.
    EXPECT_EQ(ErrorTextFor(105), "B\xB3\xEA" "dny numer towaru.");
    EXPECT_EQ(ErrorTextFor(205), "Kasjer ma otwart\xB9 zmian\xEA.");
    EXPECT_EQ(ErrorTextFor(108), "Za du\xBFy kod kreskowy.");
    EXPECT_EQ(ErrorTextFor(209), "Towar posiada niezerowe stany sprzeda\xBFy lub zwrot\xF3w.");
}

TEST(ErrorTexts, ExactTexts)
{
    EXPECT_EQ(ErrorTextFor(1), A("Zastrzeżona nazwa pliku wejściowego."));
    // Codes 1 and 2 share one text.
    EXPECT_EQ(ErrorTextFor(2), ErrorTextFor(1));
    EXPECT_EQ(ErrorTextFor(7), A("Nie można otworzyć pliku konfiguracji.\rNaciśnij przycisk \"POŁĄCZENIE\" i ustaw "
                                 "ponownie parametry komunikacji"));
    EXPECT_EQ(ErrorTextFor(24), A("Odpowiedź z kasy : NAK."));
    EXPECT_EQ(ErrorTextFor(229), A("Brak miejsca na kwoty dla płatnosci z klawisza"));
    // Windows-1250 bytes: ż is 0xBF, ś 0x9C.
    EXPECT_NE(ErrorTextFor(1).find('\xBF'), std::string::npos);
    EXPECT_NE(ErrorTextFor(1).find('\x9C'), std::string::npos);
    // These are exactly the six codes built with HINT above.
    for (int code : {7, 13, 14, 15, 16, 22})
        EXPECT_NE(ErrorTextFor(uint8_t(code)).find(A("\"POŁĄCZENIE\"")), std::string::npos) << code;
    // Lines within a message are split only by '\r'; a '\n' would break that.
    for (const auto& e : ErrorTexts) EXPECT_EQ(std::string(e.text).find('\n'), std::string::npos) << int(e.code);
}

// The named statuses of the line are the codes whose texts speak of those faults.
TEST(ErrorTexts, TheNamedStatusesAreTheCodesOfTheirTexts)
{
    const std::pair<uint8_t, const char*> named[] = {
        {kStatusSendTimeout, "Wystąpił timeout nadawania."},
        {kStatusReceiveTimeout, "Wystąpił timeout odbierania. "},
        {kStatusOtherRegister, "Pod podanym skojarzeniem kasa o innym numerze."},
        {kStatusBadAnswer, "Niepoprawna odpowiedź z kasy."},
        {kStatusNak, "Odpowiedź z kasy : NAK."},
        {kStatusNotInVersion, "Rozkaz niedostepny w tej wersji programu kasy."},
        {kStatusNoAmountRoom, "Brak miejsca na kwoty dla płatnosci z klawisza"},
    };
    // Only the start of each text is compared, because the timeout texts continue past their first
    // line.
    for (const auto& [status, text] : named)
        EXPECT_EQ(ErrorTextFor(status).substr(0, A(text).size()), A(text)) << int(status);
}

TEST(ErrorTexts, TimeoutTextsKeepTheirLinesAndBlanks)
{
    std::string t21 = ErrorTextFor(21);
    std::vector<std::string> lines;
    size_t start = 0;
    // Each '\r' ends a line and the text after the last one is the final line; the seven '\r' in
    // code 21's text give eight lines.
    for (size_t cr; (cr = t21.find('\r', start)) != std::string::npos; start = cr + 1)
        lines.push_back(t21.substr(start, cr - start));
    lines.push_back(t21.substr(start));
    ASSERT_EQ(lines.size(), 8u);
    // The trailing blank after the full stop is part of the text and must survive.
    EXPECT_EQ(lines[0], A("Wystąpił timeout odbierania. "));
    EXPECT_EQ(lines[1], A("Możliwe przyczyny błędu: "));
    EXPECT_EQ(lines[5], A("  niż wybrany w programie druvel,"));
    EXPECT_EQ(lines[7], A("  niż w programie druvel."));

    std::string t20 = ErrorTextFor(20);
    // Five '\r' give code 20 six lines, two fewer than code 21, which adds the line about
    // transmission speed.
    EXPECT_EQ(std::count(t20.begin(), t20.end(), '\r'), 5);
    EXPECT_TRUE(t20.ends_with(A("\r  niż wybrany w programie druvel.")));
}

TEST(ShowErrorMessage, ShowsTheLastCodesTextInAnErrorBox)
{
    // Message boxes shown while it lives are collected in modal->messages instead of appearing.
    ScopedModal modal;
    struct Case {
        uint8_t code;
        std::string text;
    } cases[] = {{1, A("Zastrzeżona nazwa pliku wejściowego.")},
                 {2, A("Zastrzeżona nazwa pliku wejściowego.")},
                 {106, ""},
                 {230, ""},
                 {0, ""}};
    for (const auto& c : cases) {
        LastErrorCode = c.code;
        ShowErrorMessage();
        ASSERT_FALSE(modal->messages.empty());
        const auto& m = modal->messages.back();
        EXPECT_EQ(m.icon, plat::MsgIcon::Error);
        EXPECT_EQ(m.title, "Error");
        EXPECT_EQ(m.buttons, plat::MsgButtons::Ok);
        EXPECT_EQ(m.text, c.text) << int(c.code);
        EXPECT_EQ(LastErrorCode, c.code);  // showing does not change it
    }
    // LastErrorCode is a global; leaving it at 0 keeps later tests from seeing the last case's
    // code.
    LastErrorCode = 0;
}

TEST(StatusToErrorCode, WholeTable)
{
    // Every status maps to 0, a code with a text, or 255; 106 is never produced.
    for (int s = 0; s < 256; ++s) {
        uint8_t code = StatusToErrorCode(uint8_t(s));
        EXPECT_TRUE(code == 0 || code == 255 || !ErrorTextFor(code).empty()) << s;
        // For example status 26 and status 154 (26 plus 128) must give the same code.
        EXPECT_EQ(code, StatusToErrorCode(uint8_t(s ^ 128))) << s;  // bit 7 plays no part
    }
    // Both 26 and 154 give 101, and both 0 and 128 give 0, as the bit-7 rule above requires; 51,
    // 62 and 64 give 255.
    struct { int in, out; } named[] = {{26, 101}, {154, 101}, {39, 115}, {40, 200}, {50, 210}, {51, 255},
                                       {62, 255}, {63, 211},  {64, 255}, {0, 0},    {128, 0}};
    for (auto c : named) EXPECT_EQ(StatusToErrorCode(uint8_t(c.in)), c.out) << c.in;
}
