#pragma once
// The status codes of the register libraries and their Polish messages.
#include <cstdint>
#include <string>

// The status of the last register command or serial exchange; 0 means no error.
extern uint8_t LastErrorCode;

struct ErrorText {
    uint8_t code;
    const char* text;  // UTF-8 in the source; handed out as program text by ErrorTextFor
};
extern const ErrorText ErrorTexts[53];

// The program text of a code; empty for a code without an entry.
std::string ErrorTextFor(uint8_t code);

// Shows the text of LastErrorCode in an error box with one OK button.
void ShowErrorMessage();

// A raw status number of the register as the code of its message.
uint8_t StatusToErrorCode(uint8_t status);
