/*
 * Holds the status of the last register exchange, the table of Polish messages for each status
 * code, and the lookups that turn a code into its text. ErrorTextFor searches the table and
 * converts the text with plat::Ansi, and ShowErrorMessage shows the text for LastErrorCode.
 */
#include "link/errors.h"

#include "platform/modal.h"
#include "ground/register_status.h"
#include "platform/text.h"

uint8_t LastErrorCode = 0;

// Appended to the messages of the configuration file's statuses, sending the user back to the
// connection settings. Like the other pieces it starts with a CR, the line break these texts use.
#define CONFIG_HINT "\rNaciśnij przycisk \"POŁĄCZENIE\" i ustaw ponownie parametry komunikacji"
// For codes 20 and 21, the last cause runs on into the text that follows it in the entry.
#define LINK_CAUSES                                    \
    "\rMożliwe przyczyny błędu: "                      \
    "\r- kasa nie jest podłączona do komputera,"       \
    "\r- kasa nie jest włączona,"                      \
    "\r- kasa jest podłączona do innego portu szeregowego"

// Codes are not contiguous: 26 to 100 and 106, among others, have no entry. The 53 entries fill
// the declared size exactly, a size errors.h repeats, so both must change together.
const ErrorText ErrorTexts[53] = {
    {1, "Zastrzeżona nazwa pliku wejściowego."},
    {2, "Zastrzeżona nazwa pliku wejściowego."},
    {3, "Brak nazwy pliku wyjściowego."},
    {4, "Zastrzeżona nazwa pliku wyjściowego."},
    {5, "Jednakowe nazwy plików wejściowego i wyjściowego."},
    {6, "Nie można otworzyć pliku wejściowego."},
    {7, "Nie można otworzyć pliku konfiguracji." CONFIG_HINT},
    {8, "Nie można otworzyć pliku wyjściowego."},
    {9, "Nie można otworzyć pliku raportu."},
    {10, "Niekompletne dane w pliku wejściowym."},
    {11, "Niepoprawny format pliku wejściowego."},
    {12, "Niepoprawne dane w pliku wejściowym."},
    {13, "Niekompletne dane w pliku konfiguracji." CONFIG_HINT},
    {14, "Brak skojarzenia w pliku konfiguracji." CONFIG_HINT},
    {15, "Niepoprawne dane w pliku konfiguracji." CONFIG_HINT},
    {16, "Niepoprawny format pliku konfiguracji." CONFIG_HINT},
    {17, "Niemożliwy zapis do pliku wyjściowego."},
    {18, "Niemożliwy zapis do pliku raportu."},
    {19, "Numer kasy poza zakresem."},
    {20, "Wystąpił timeout nadawania." LINK_CAUSES "\r  niż wybrany w programie druvel."},
    {21, "Wystąpił timeout odbierania. " LINK_CAUSES "\r  niż wybrany w programie druvel,"
         "\r- w kasie jest wybrana inna szybkość transmisji\r  niż w programie druvel."},
    {22, "Pod podanym skojarzeniem kasa o innym numerze." CONFIG_HINT},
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

std::string ErrorTextFor(uint8_t code)
{
    // The first entry with the code wins. A code without an entry, 0 included, gives empty text.
    for (const auto& entry : ErrorTexts)
        if (entry.code == code) return plat::Ansi(entry.text);
    return {};
}

void ShowErrorMessage()
{
    // With LastErrorCode 0, or a code outside the table, the box gets an empty text.
    plat::ShowError(ErrorTextFor(LastErrorCode));
}

uint8_t StatusToErrorCode(uint8_t status)
{
    return MapRegisterStatus(status);
}
