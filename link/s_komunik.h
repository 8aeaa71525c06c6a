#pragma once
// The communication-parameters dialog and the settings it shares with the connection test.
#include <cstdint>
#include <string>

#include "platform/form.h"

// The version byte of the register's working program; 0 until a connection test has read it.
extern uint8_t RegisterVersion;

class TOknoKomunik : public plat::Form {
    Q_OBJECT
public:
    explicit TOknoKomunik(QWidget* parent = nullptr);
};

extern TOknoKomunik* OknoKomunik;

// The register number from the first line of "konfig.txt" in the current folder.
std::string ReadConfigRegisterNo();
