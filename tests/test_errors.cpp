#include <gtest/gtest.h>

#include <set>

#include "link/errors.h"
#include "support/scripted_modal.h"

TEST(ErrorTexts, TableHoldsExactlyTheCodesWithTexts)
{
    std::set<int> codes;
    for (const auto& e : ErrorTexts) codes.insert(e.code);
    EXPECT_EQ(codes.size(), 53u);
    for (int c = 0; c < 256; ++c) {
        bool expected = (c >= 1 && c <= 25) || (c >= 101 && c <= 115 && c != 106) || (c >= 200 && c <= 211) ||
                        c == 228 || c == 229;
        EXPECT_EQ(codes.count(c) == 1, expected) << c;
        EXPECT_EQ(!ErrorTextFor(uint8_t(c)).empty(), expected) << c;
    }
}

TEST(ErrorTexts, ExactTexts)
{
    EXPECT_EQ(ErrorTextFor(1), A("Zastrzeżona nazwa pliku wejściowego."));
    EXPECT_EQ(ErrorTextFor(2), ErrorTextFor(1));
    EXPECT_EQ(ErrorTextFor(7), A("Nie można otworzyć pliku konfiguracji.\rNaciśnij przycisk \"POŁĄCZENIE\" i ustaw "
                                 "ponownie parametry komunikacji"));
    EXPECT_EQ(ErrorTextFor(24), A("Odpowiedź z kasy : NAK."));
    EXPECT_EQ(ErrorTextFor(229), A("Brak miejsca na kwoty dla płatnosci z klawisza"));
    // Windows-1250 bytes: ż is 0xBF, ś 0x9C.
    EXPECT_NE(ErrorTextFor(1).find('\xBF'), std::string::npos);
    EXPECT_NE(ErrorTextFor(1).find('\x9C'), std::string::npos);
    for (int code : {7, 13, 14, 15, 16, 22})
        EXPECT_NE(ErrorTextFor(uint8_t(code)).find(A("\"POŁĄCZENIE\"")), std::string::npos) << code;
    for (const auto& e : ErrorTexts) EXPECT_EQ(std::string(e.text).find('\n'), std::string::npos) << int(e.code);
}

TEST(ErrorTexts, TimeoutTextsKeepTheirLinesAndBlanks)
{
    std::string t21 = ErrorTextFor(21);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t cr; (cr = t21.find('\r', start)) != std::string::npos; start = cr + 1)
        lines.push_back(t21.substr(start, cr - start));
    lines.push_back(t21.substr(start));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], A("Wystąpił timeout odbierania. "));
    EXPECT_EQ(lines[1], A("Możliwe przyczyny błędu: "));
    EXPECT_EQ(lines[5], A("  niż wybrany w programie druvel,"));
    EXPECT_EQ(lines[7], A("  niż w programie druvel."));

    std::string t20 = ErrorTextFor(20);
    EXPECT_EQ(std::count(t20.begin(), t20.end(), '\r'), 5);
    EXPECT_TRUE(t20.ends_with(A("\r  niż wybrany w programie druvel.")));
}

TEST(ShowErrorMessage, ShowsTheLastCodesTextInAnErrorBox)
{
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
    LastErrorCode = 0;
}

TEST(StatusToErrorCode, WholeTable)
{
    // Every status maps to 0, a code with a text, or 255; 106 is never produced.
    for (int s = 0; s < 256; ++s) {
        uint8_t code = StatusToErrorCode(uint8_t(s));
        EXPECT_TRUE(code == 0 || code == 255 || !ErrorTextFor(code).empty()) << s;
        EXPECT_EQ(code, StatusToErrorCode(uint8_t(s ^ 128))) << s;  // bit 7 plays no part
    }
    struct { int in, out; } named[] = {{26, 101}, {154, 101}, {39, 115}, {40, 200}, {50, 210}, {51, 255},
                                       {62, 255}, {63, 211},  {64, 255}, {0, 0},    {128, 0}};
    for (auto c : named) EXPECT_EQ(StatusToErrorCode(uint8_t(c.in)), c.out) << c.in;
}
