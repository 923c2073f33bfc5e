// A scratch folder for the 3D world's file tests: the kernel library started on it as the
// home folder and current library folder, with writers of the resources models name
// (textures, colormaps, sprites) and of models made with the kit's ".3do" writer.
#ifndef TESTS_WORLD3D_W3D_FILES_H
#define TESTS_WORLD3D_W3D_FILES_H

#include "tools/datakit/dk_3do.h"
#include "world3d/world3d.h"

#include <string>
#include <vector>

namespace w3dtest {

class Folder {
public:
    Folder();
    ~Folder();
    const std::string& path() const { return path_; }
    // Writes raw bytes to a file of the folder.
    bool Write(const std::string& name, const std::string& bytes) const;
    bool WriteModel(const std::string& name, const dk3do::Model& m) const;
    // A one-level 8-bit texture of a size.
    bool WriteMip(const std::string& name, int32_t width, int32_t height) const;
    bool WriteColormap(const std::string& name) const;
    // A sprite: the "SRHD" words (4 or 6 of them) and an image of a size; with `second`
    // an "SRH2" chunk before the image.
    bool WriteSprite(const std::string& name, const std::vector<uint32_t>& header, int32_t width,
                     int32_t height, bool second = false) const;

private:
    std::string path_;
};

// A model by name through the cache; null when it does not load.
Obj3d* reference(const char* name);

} // namespace w3dtest

#endif
