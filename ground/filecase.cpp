/*
 * Resolves a bare file name to an existing entry of the current folder that differs from it only
 * in ASCII letter case, first trying the name as written and then scanning the folder with
 * SameIgnoringCase.
 */
#include "ground/filecase.h"

#include <dirent.h>
#include <sys/stat.h>

namespace plat {
namespace {

char Lower(char c)
{
    // Only A to Z fold; every other byte, including those of multibyte names, compares unchanged.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string ResolveNameCase(std::string_view name)
{
    std::string wanted(name);
    if (wanted.empty() || wanted.find('/') != std::string::npos || wanted == "." || wanted == "..") return wanted;
    struct stat st {};
    // lstat counts a link named exactly as written as existing even when it points nowhere.
    if (::lstat(wanted.c_str(), &st) == 0) return wanted;
    DIR* dir = ::opendir(".");
    if (!dir) return wanted;
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view entryName(entry->d_name);
        // Keeping the lowest match makes the choice independent of readdir's order: for
        // "Konfig.txt" with KONFIG.TXT and konfig.txt present, KONFIG.TXT wins ('K' < 'k').
        if (SameIgnoringCase(entryName, wanted) && (found.empty() || entryName < found)) found = entryName;
    }
    ::closedir(dir);
    return found.empty() ? wanted : found;
}

}  // namespace plat
