#pragma once
// The one way a file is replaced, by the program and by the register libraries alike (only the C
// library and POSIX, so that the libraries can use it). The new content takes the old file's place
// whole or not at all:
// - a link is followed by the system's open, so its rules for links in shared folders hold, and
//   the file it leads to is replaced; a link that leads nowhere gets its file made where it points;
// - the new file gets the old one's mode, owner, group, access list and other attributes;
// - where a new file could not be what the old one is (it has more than one name, its owner, group
//   or attributes cannot be given, or no file can be made in its folder) the old file is rewritten
//   in place instead. That keeps the file itself, at a price: the room is reserved first, so a full
//   disk leaves the old content whole, and the new content goes in one write once it is all at
//   hand, but a reader during that write, or a crash between it and the cut to the new length,
//   can meet a mix of old and new;
// - a file that the saver may not write is never replaced, whatever its folder allows; only a
//   regular file is replaced.
// The new content is written under a temporary name nobody can guess, beside the target (owner-only
// from its creation until it is put in place), and kept locked while it lives. A save that dies
// leaves its temporary file unlocked, and the next save of the same user into that folder removes
// it; a locked one belongs to a save still running.
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace plat {

// The failure of a target that is there but is neither a regular file nor a folder (a pipe, a
// device); every other failure is an errno value.
inline constexpr int kNotRegularFile = -1;

class FileReplace {
public:
    FileReplace() = default;
    ~FileReplace();  // without Commit the target stays as it was
    FileReplace(const FileReplace&) = delete;
    FileReplace& operator=(const FileReplace&) = delete;

    // path: the operating system's bytes. 0 when the replacement can begin, else the failure.
    int Open(const std::string& path);
    bool IsOpen() const { return tempFd_ >= 0 || targetFd_ >= 0; }
    // 0, or the failure; the replacement is then given up and the target stays as it was.
    int Write(std::string_view bytes);
    // Puts the content in place (synced to the disk first): 0, or the failure. A failed replace
    // leaves the old file as it was, and so does a rewrite in place that finds no room; one whose
    // write itself fails may leave a mix.
    int Commit();
    // Gives the replacement up; the target stays as it was.
    void Discard();

private:
    int OpenNew();
    int OpenExisting(const struct stat& old);
    int OpenInPlace(const struct stat& old);
    bool CopyAttributes();
    int CommitInPlace();

    int tempFd_ = -1;    // the new file under its temporary name
    int targetFd_ = -1;  // the old file itself, when it is rewritten in place
    std::string target_, temp_;
    std::string pending_;  // the content of a rewrite in place, written only by Commit
    mode_t mode_ = 0;      // the mode the new file gets when it is put in place
    std::string accessList_;  // the old file's access list, given to the new one when it is whole
    // The empty file made where a link pointed to nothing, removed again if the save fails.
    bool madeEmpty_ = false;
    struct stat made_ {};
};

}  // namespace plat
