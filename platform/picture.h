#pragma once
// Pictures saved as BMP files, written whole as text files are (WholeFile): a file put in place is
// never a picture half written.
#include <QImage>
#include <string>
#include <string_view>

#include "platform/textfile.h"

namespace plat {

// A picture file that takes the place of its target only once it is written whole. The file is
// made when the object is, so a name that cannot be written fails before any work on the picture.
class PictureFile {
public:
    explicit PictureFile(std::string_view name);  // IOError when it cannot be created
    // Writes the picture as Qt's BMP writer does (an RGB32 one streamed row by row, without a copy
    // of the whole file in memory), syncs it and puts it in place; IOError (the target as it was)
    // on failure. Once only.
    void Save(const QImage& picture);

private:
    WholeFile file_;
    std::string name_;
};

}  // namespace plat
