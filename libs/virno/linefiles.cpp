// Line files: the program writes its settings through these. A file opened in mode 1 takes the
// place of the old file when it is closed (ground/file_replace.h): whole, or, for a file that is
// rewritten in place, in one write. A line that could not be written spoils the file: the close
// then drops it and the old file stays. The close tells whether the new file took its place.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "libs/virno/files.h"
#include "ground/file_replace.h"
#include "ground/virno.h"

namespace {

struct LineFile {
    std::unique_ptr<plat::FileReplace> file = std::make_unique<plat::FileReplace>();
    bool spoiled = false;
};

std::mutex lock;
std::map<uint32_t, LineFile> files;
uint32_t lastHandle = 0;

uint32_t NewHandle()
{
    do {
        ++lastHandle;
    } while (lastHandle == 0 || files.count(lastHandle));
    return lastHandle;
}

}  // namespace

extern "C" {

bool _OtwartoPlik(uint32_t* handleSlot, const char name[256], int32_t mode)
{
    if (!handleSlot) return false;
    *handleSlot = 0;
    if (!name || mode != 1) return false;
    std::string wanted = virno::BufferText(name);
    if (wanted.empty()) return false;
    LineFile f;
    if (f.file->Open(virno::ResolveName(wanted)) != 0) return false;
    std::lock_guard guard(lock);
    uint32_t handle = NewHandle();
    files.emplace(handle, std::move(f));
    *handleSlot = handle;
    return true;
}

bool _ZapisanoDoPlikuLinie(uint32_t handle, const char line[256])
{
    std::lock_guard guard(lock);
    auto it = files.find(handle);
    if (it == files.end() || !line) return false;
    LineFile& f = it->second;
    std::string text = virno::BufferText(line);
    // One line of text: a line end or an end-of-file mark inside it would make it more or less.
    if (text.find_first_of("\r\n\x1a") != std::string::npos) {
        f.spoiled = true;
        return false;
    }
    text += "\r\n";
    if (f.spoiled || f.file->Write(text) != 0) {
        f.spoiled = true;
        return false;
    }
    return true;
}

bool _ZamknieciePliku(uint32_t* handleSlot)
{
    if (!handleSlot) return false;
    std::lock_guard guard(lock);
    auto it = files.find(*handleSlot);
    *handleSlot = 0;
    if (it == files.end()) return false;
    LineFile f = std::move(it->second);
    files.erase(it);
    // A spoiled file is dropped with its FileReplace. A sync, rename or rewrite that fails here
    // is the writer's to hear of: its lines are not in the file.
    return !f.spoiled && f.file->Commit() == 0;
}

}  // extern "C"
