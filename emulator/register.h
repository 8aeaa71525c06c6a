#pragma once
// The register that the emulator plays: what it holds and how it answers each command.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libs/protocol/frame.h"
#include "libs/protocol/register_cmd.h"

struct RegisterOptions {
    uint8_t number = 1;         // 0 to 99
    uint8_t model = 'k';        // identity letter; 'k' is the ORBA
    uint8_t version = 2;        // program version byte
    std::string goodsFile;      // empty: the built-in goods
    std::vector<std::string> paymentNames{"KARTA", "CZEK", "BON"};
    std::string stateFile = "register-keys.txt";
    int paymentLimit = 8;       // payment keys whose amounts the register can hold
    int forcedStatus = -1;      // raw status for every register command, or -1
    std::vector<uint8_t> lackedCommands;  // command bytes its program does not have
};

class Register {
public:
    explicit Register(RegisterOptions options);

    struct Reply {
        lineproto::FrameType type = lineproto::FrameType::Data;
        std::vector<uint8_t> payload;
    };
    // command: command byte, register number, parameters.
    Reply Execute(std::span<const uint8_t> command);

    // The 64 definable key codes in the register's table order.
    static const std::array<uint8_t, 64>& KeyCodes();
    static bool Counted(uint8_t code);  // holds a payment amount: F1 to F9 without Alt, the digits

private:
    bool IsOrba() const;
    Reply WriteKeys(std::span<const uint8_t> params);
    Reply ClearKeys(std::span<const uint8_t> params);
    uint8_t Check(const lineproto::KeyRecord& r) const;
    bool Save(const std::array<lineproto::KeyRecord, 256>& table) const;
    // Keeps the table as the register's memory when it can be saved; the raw status otherwise.
    uint8_t Commit(const std::array<lineproto::KeyRecord, 256>& table);
    void Load();

    RegisterOptions options_;
    std::vector<std::string> goods_;  // PLU 1 to 511, code page 852, at most 18 bytes
    std::array<lineproto::KeyRecord, 256> keys_{};  // by code
};

// Puts content in place of the file at path, whole or not at all: 0, or the failure (an errno
// value or plat::kNotRegularFile), the old file then as it was.
int SaveFile(const std::string& path, std::string_view content);
// The words for a failure of SaveFile.
std::string SaveError(int err);

// Code page 852 bytes of UTF-8 text (characters it lacks become '?' unless they have a close
// likeness).
std::string ToCp852(const std::string& utf8);
